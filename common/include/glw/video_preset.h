// The video presets (".glwcfg" files): how a video is turned into a video
// drawn in characters. A preset is a small INI file in Windows-1252, or in
// UTF-8 when it starts with a byte order mark (then its ramp may hold any
// characters), CR LF or LF line ends, ";" comments, with three sections:
//
//   [Reglage]    Nom, Description
//   [Conversion] Caracteres (the ramp, darkest first, in double quotes so that
//                blanks count), Zoom, DeformeHauteur, Rendu (0 to 7), Police,
//                Taille (points); Style (classique, the default, or ramp,
//                dither, shape: the likeness styles of glw img2txt --style)
//                and, for those styles, Luminosite (-1 to 1), Contraste and
//                Gamma (0.1 to 10, 1 unchanged), NiveauxAuto (0 or 1),
//                Nettete (0 to 10)
//   [Video]      ImagesParSeconde (0: the source's rate; another rate keeps
//                the video's duration: frames are dropped or shown again),
//                Codec (a FOURCC, or h264 or vp9 for MKV, MP4 and WebM
//                files), GarderSon (1, the default: the source's sound goes
//                along; 0: a silent video), DossierTemporaire
//
// Zoom and DeformeHauteur mean what iZoom and dDeformeHauteur of the picture
// to text conversion mean: the text has width x Zoom columns and height x Zoom
// x DeformeHauteur lines, so 0.5 takes one line for two rows of pixels.
// Unknown keys are ignored; a missing or empty key takes the value of the
// shipped Defaut.glwcfg, which defaultVideoPreset() gives.
#pragma once

#include <string>

namespace glw {

struct VideoPreset {
    std::string nom, description, caracteres;
    double zoom;
    double deformeHauteur;
    int rendu;
    std::string police;
    double taille;
    double imagesParSeconde; // 0: the source's
    std::string codec;       // FOURCC as written
    std::string dossierTemporaire;
    bool garderSon = true; // the source's sound goes into the video
    // "" (classique): each frame is the text ConvImgVersASCII writes for it;
    // else "ramp", "dither" or "shape", with the tone controls below.
    std::string style;
    double luminosite = 0, contraste = 1, gamma = 1, nettete = 0;
    bool niveauxAuto = false;
};

// The built-in preset, equal to the shipped video_cfg/Defaut.glwcfg.
VideoPreset defaultVideoPreset();

// Reads a preset file. Texts come back in UTF-8. Raises glw::BasicError with
// a French message naming the file, and for a bad value the key and the range
// it allows: 53 missing file, 70/75 unreadable, 321 not a preset (no known
// section, too large, a ramp whose quote is not closed), 380 a value out of
// range.
VideoPreset readVideoPreset(const std::string& path);

// The same, from the file's bytes; path only names the file in messages.
VideoPreset parseVideoPreset(const std::string& bytes, const std::string& path);

} // namespace glw
