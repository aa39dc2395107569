/*
 * Tests how readVideoPreset reads .glwcfg presets. Good files are raw bytes written to
 * essai.glwcfg. Each row edits defaultVideoPreset() into the expected preset, and expectSame
 * compares every field. Refused files must throw glw::BasicError. The number is 380 for a value
 * out of its range and 321 for text that is not a preset, and the message is "Réglage vidéo « path
 * » : " plus the row's text. A missing file gives 53 and a folder gives 75. The presets shipped in
 * the source tree must read, and the default one must equal the built-in default.
 */
#include "glw/errors.h"
#include "glw/video_preset.h"
#include "testsupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <string_view>

namespace {

using glw::VideoPreset;
using namespace std::string_view_literals;

// Compares field by field, so a failure names the field that differs.
void expectSame(const VideoPreset& a, const VideoPreset& b) {
    EXPECT_EQ(a.nom, b.nom);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.caracteres, b.caracteres);
    EXPECT_EQ(a.zoom, b.zoom);
    EXPECT_EQ(a.deformeHauteur, b.deformeHauteur);
    EXPECT_EQ(a.rendu, b.rendu);
    EXPECT_EQ(a.police, b.police);
    EXPECT_EQ(a.taille, b.taille);
    EXPECT_EQ(a.imagesParSeconde, b.imagesParSeconde);
    EXPECT_EQ(a.codec, b.codec);
    EXPECT_EQ(a.dossierTemporaire, b.dossierTemporaire);
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(a.luminosite, b.luminosite);
    EXPECT_EQ(a.contraste, b.contraste);
    EXPECT_EQ(a.gamma, b.gamma);
    EXPECT_EQ(a.niveauxAuto, b.niveauxAuto);
    EXPECT_EQ(a.nettete, b.nettete);
    EXPECT_EQ(a.garderSon, b.garderSon);
}

// ---- Files that read: every key, CR LF and LF, quotes, defaults ----

struct GoodCase {
    // Becomes the case name through GLW_TEST_TABLE, so it must be a valid test name.
    const char* name;
    const char* bytes;                        // Windows-1252
    std::function<void(VideoPreset&)> expect; // edits the defaults into the expected preset
};

// A comment line, CR LF ends and every key of the three sections except the likeness and sound
// keys. Caracteres is quoted so its leading blank survives.
const char kFull[] = "; un commentaire\r\n"
                     "[Reglage]\r\nNom=Essai \xE9t\xE9\r\nDescription=Vert sur noir.\r\n"
                     "[Conversion]\r\nCaracteres=\" .:#\"\r\nZoom=0.25\r\nDeformeHauteur=0.6\r\n"
                     "Rendu=3\r\nPolice=DejaVu Sans Mono\r\nTaille=12\r\n"
                     "[Video]\r\nImagesParSeconde=12.5\r\nCodec=XVID\r\nDossierTemporaire=tmp\r\n";

// The preset kFull must give, applied over the defaults; every key in kFull is set here.
void fullExpected(VideoPreset& p) {
    p.nom = "Essai été";
    p.description = "Vert sur noir.";
    p.caracteres = " .:#";
    p.zoom = 0.25;
    p.deformeHauteur = 0.6;
    p.rendu = 3;
    p.police = "DejaVu Sans Mono";
    p.taille = 12;
    p.imagesParSeconde = 12.5;
    p.codec = "XVID";
    p.dossierTemporaire = "tmp";
}

// kFull with its lines ended by CR alone (as old Mac editors save them).
const std::string kFullCrOnly = [] {
    // Erasing at+1 drops the LF and keeps the CR, and the next search starts at the same spot
    // because the string shrank. For example, "a\r\nb\r\n" becomes "a\rb\r".
    std::string text = kFull;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at + 1, 1);
    return text;
}();

// Every row is read from a file named essai.glwcfg, so a row without Nom expects nom "essai".
const GoodCase kGood[] = {
    {"everyKeyCrLf", kFull, fullExpected},
    // Lost all their values before.
    {"everyKeyCrOnly", kFullCrOnly.c_str(), fullExpected},
    // A byte order mark says UTF-8: refused before, and its text is not
    // Windows-1252.
    {"everyKeyUtf8WithMark",
     "\xEF\xBB\xBF[Reglage]\r\nNom=Essai \xC3\xA9t\xC3\xA9\r\nDescription=Vert sur noir.\r\n"
     "[Conversion]\r\nCaracteres=\" .:#\"\r\nZoom=0.25\r\nDeformeHauteur=0.6\r\n"
     "Rendu=3\r\nPolice=DejaVu Sans Mono\r\nTaille=12\r\n"
     "[Video]\r\nImagesParSeconde=12.5\r\nCodec=XVID\r\nDossierTemporaire=tmp\r\n",
     fullExpected},
    {"everyKeyLf",
     "[Reglage]\nNom=Essai \xE9t\xE9\nDescription=Vert sur noir.\n"
     "[Conversion]\nCaracteres=\" .:#\"\nZoom=0.25\nDeformeHauteur=0.6\n"
     "Rendu=3\nPolice=DejaVu Sans Mono\nTaille=12\n"
     "[Video]\nImagesParSeconde=12.5\nCodec=XVID\nDossierTemporaire=tmp\n",
     fullExpected},
    // Missing keys take the defaults; a preset without a name is its file's name.
    {"likenessStyle",
     "[Conversion]\nStyle=Shape\nLuminosite=-0,25\nContraste=2\nGamma=0.8\nNiveauxAuto=1\n"
     "Nettete=1.5\n",
     [](VideoPreset& p) {
         // The style name is read without regard to case ("Shape" gives "shape"), and Luminosite
         // takes a comma as its decimal mark.
         p.nom = "essai";
         p.description = "";
         p.style = "shape";
         p.luminosite = -0.25;
         p.contraste = 2;
         p.gamma = 0.8;
         p.niveauxAuto = true;
         p.nettete = 1.5;
     }},
    {"classiqueIsTheConversionsOwn", "[Conversion]\nStyle=classique\n",
     [](VideoPreset& p) {
         // Style=classique yields exactly the default preset, so classique is the default style.
         p.nom = "essai";
         p.description = "";
     }},
    {"onlyOneSection", "[Conversion]\r\nRendu=2\r\n",
     [](VideoPreset& p) {
         p.nom = "essai";
         p.description = "";
         p.rendu = 2;
     }},
    {"emptyValuesAreDefaults",
     "[Reglage]\nNom=\n[Conversion]\nZoom=\nRendu=\nCaracteres=\n[Video]\nCodec=\n",
     [](VideoPreset& p) {
         // An empty value keeps the default, and an empty Nom falls back to the file's name like a
         // missing one.
         p.nom = "essai";
         p.description = "";
     }},
    {"emptyQuotesAreTheDefaultRamp", "[Conversion]\nCaracteres=\"\"\n",
     [](VideoPreset& p) {
         // Empty quotes do not make an empty ramp; the default ramp stays.
         p.nom = "essai";
         p.description = "";
     }},
    {"quotesKeepBlanksAndSemicolons", "[Conversion]\nCaracteres=\"  ;=\"\n",
     [](VideoPreset& p) {
         p.nom = "essai";
         p.description = "";
         // Inside quotes, blanks, ';' and '=' are all part of the ramp.
         p.caracteres = "  ;=";
     }},
    {"unquotedRamp", "[Conversion]\nCaracteres=@%#*  \n",
     [](VideoPreset& p) {
         p.nom = "essai";
         p.description = "";
         // Without quotes, the blanks ending the line are dropped, so "@%#*  " gives "@%#*".
         p.caracteres = "@%#*";
     }},
    {"unknownKeysAndSectionsIgnored",
     "[Reglage]\nNom=x\nCouleurDuFond=12\n[Autre]\nZoom=99\n[Video]\nVitesse=3\n",
     [](VideoPreset& p) {
         // Zoom=99 would be out of range, so reading without error shows that keys under an
         // unknown section such as [Autre] are skipped, not checked.
         p.nom = "x";
         p.description = "";
     }},
    {"keysWithoutRegardToCaseCommaDecimalMinusOne", "[conversion]\nzoom = 0,5\nDEFORMEHAUTEUR=-1\n",
     [](VideoPreset& p) {
         p.nom = "essai";
         p.description = "";
         // Section and key names ignore case, blanks around '=' are skipped, 0,5 reads as 0.5, and
         // DeformeHauteur=-1 is stored as 1.
         p.zoom = 0.5;
         p.deformeHauteur = 1;
     }},
    {"rangeEdges",
     "[Conversion]\nZoom=10\nDeformeHauteur=0.01\nRendu=0\nTaille=4\n[Video]\n"
     "ImagesParSeconde=120\nCodec=DIB \n",
     [](VideoPreset& p) {
         p.nom = "essai";
         p.description = "";
         // Each bound is inclusive: Zoom 10, DeformeHauteur 0.01, Rendu 0, Taille 4 and
         // ImagesParSeconde 120 all read.
         p.zoom = 10;
         p.deformeHauteur = 0.01;
         p.rendu = 0;
         p.taille = 4;
         p.imagesParSeconde = 120;
         p.codec = "DIB"; // trailing blanks of a line never count
     }},
    // A preset written before the sound was kept says nothing of it: the
    // sound goes along, and nothing else changes.
    {"silentVideo", "[Video]\nGarderSon=0\n",
     [](VideoPreset& p) {
         p.nom = "essai";
         p.description = "";
         // The default keeps the sound, so GarderSon=0 is the only row that changes it.
         p.garderSon = false;
     }},
    {"soundKept", "[Video]\r\nGarderSon=1\r\n",
     [](VideoPreset& p) {
         p.nom = "essai";
         // GarderSon=1 matches the default, so nothing else is expected to change.
         p.description = "";
     }},
};

class PresetReads : public testing::TestWithParam<GoodCase> {};

TEST_P(PresetReads, GivesEveryKey) {
    glw::test::TempDir dir;
    const std::string path = dir.file("essai.glwcfg");
    glw::test::writeFile(path, GetParam().bytes);
    // The expected preset starts from the defaults, so each row states only what its file changes.
    VideoPreset expected = glw::defaultVideoPreset();
    GetParam().expect(expected);
    expectSame(glw::readVideoPreset(path), expected);
}

GLW_TEST_TABLE(PresetReads, kGood);

// ---- Files that do not: the message names the file, the key, the range ----

struct BadCase {
    const char* name;
    // A string_view made with the sv suffix keeps the whole literal, NUL bytes included, which the
    // "binary" row needs; a const char* would stop at the first NUL.
    std::string_view bytes;
    int number;
    const char* message; // after "Réglage vidéo « FILE » : "
};

const BadCase kBad[] = {
    {"zoomZero", "[Conversion]\nZoom=0\n", 380,
     "Zoom=0 n'est pas valable (un nombre de 0.01 à 10 est attendu)"},
    {"zoomNotANumber", "[Conversion]\nZoom=1 ; comment\n", 380,
     "Zoom=1 ; comment n'est pas valable (un nombre de 0.01 à 10 est attendu)"},
    {"deformeNegative", "[Conversion]\nDeformeHauteur=-2\n", 380,
     "DeformeHauteur=-2 n'est pas valable (un nombre de 0.01 à 10, ou -1 (qui vaut 1), est "
     "attendu)"},
    {"renduEight", "[Conversion]\nRendu=8\n", 380,
     "Rendu=8 n'est pas valable (un nombre entier de 0 à 7 est attendu)"},
    {"renduFraction", "[Conversion]\nRendu=1.5\n", 380,
     "Rendu=1.5 n'est pas valable (un nombre entier de 0 à 7 est attendu)"},
    {"tailleHuge", "[Conversion]\nTaille=500\n", 380,
     "Taille=500 n'est pas valable (une taille de 4 à 96 points est attendue)"},
    {"fpsNegative", "[Video]\nImagesParSeconde=-1\n", 380,
     "ImagesParSeconde=-1 n'est pas valable (un nombre de 0 (la cadence de la source) à 120 est "
     "attendu)"},
    {"fpsBelowOne", "[Video]\nImagesParSeconde=0.5\n", 380,
     "ImagesParSeconde=0.5 n'est pas valable (un nombre de 0 (la cadence de la source) à 120 est "
     "attendu ; entre 0 et 1, aucune vidéo n'est lisible)"},
    {"codecTooLong", "[Video]\nCodec=MJPEG\n", 380,
     "Codec=MJPEG n'est pas valable (un code FOURCC de 1 à 4 caractères ASCII est attendu, par "
     "exemple MJPG)"},
    {"styleUnknown", "[Conversion]\nStyle=ombre\n", 380,
     "Style=ombre n'est pas valable (classique, ramp, dither ou shape est attendu)"},
    {"contrastZero", "[Conversion]\nContraste=0\n", 380,
     "Contraste=0 n'est pas valable (un nombre de 0.1 à 10 est attendu)"},
    {"niveauxAutoTwo", "[Conversion]\nNiveauxAuto=2\n", 380,
     "NiveauxAuto=2 n'est pas valable (0 ou 1 est attendu)"},
    {"garderSonTwo", "[Video]\nGarderSon=2\n", 380,
     "GarderSon=2 n'est pas valable (0 (vidéo muette) ou 1 (le son de la source) est attendu)"},
    {"rampQuoteOpen", "[Conversion]\nCaracteres=\" .:\n", 321,
     "Caracteres=\" .: : guillemet fermant manquant"},
    {"noSection", "Zoom=1\nRendu=2\n", 321,
     "aucune des sections [Reglage], [Conversion], [Video] ; ce n'est pas un fichier .glwcfg"},
    {"binary", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, 321, "ce n'est pas un fichier .glwcfg"},
};

class PresetRefused : public testing::TestWithParam<BadCase> {};

TEST_P(PresetRefused, SaysWhichKeyAndWhatIsAllowed) {
    glw::test::TempDir dir;
    const std::string path = dir.file("essai.glwcfg");
    // std::string(bytes) copies the full view length, so embedded NULs reach the file.
    glw::test::writeFile(path, std::string(GetParam().bytes));
    try {
        glw::readVideoPreset(path);
        // Reached only when reading did not throw, which is itself a failure.
        FAIL() << "read without error";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), GetParam().number);
        // The message is the fixed prefix, the path as given and then the row's text, with the key
        // and its text as found and the allowed range.
        EXPECT_EQ(std::string(e.what()), "Réglage vidéo « " + path + " » : " + GetParam().message);
    }
}

GLW_TEST_TABLE(PresetRefused, kBad);

TEST(VideoPresetFile, MissingFileAndFolderAreNamed) {
    glw::test::TempDir dir;
    try {
        // A missing file gives error 53, and the message names the preset's path.
        glw::readVideoPreset(dir.file("absent.glwcfg"));
        FAIL();
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), 53);
        EXPECT_EQ(std::string(e.what()),
                  "Fichier introuvable : réglage vidéo « " + dir.file("absent.glwcfg") + " »");
    }
    try {
        // A folder where a file is expected gives a different number, 75.
        glw::readVideoPreset(dir.path());
        FAIL();
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), 75);
    }
}

// The shipped presets read, and the default one is the built-in default.
TEST(VideoPresetFile, ShippedPresets) {
    // GLW_SOURCE_DIR must be defined by the build; the presets are read from the source tree, not
    // from an install.
    const std::string folder = std::string(GLW_SOURCE_DIR) + "/setup/product/video_cfg/";
    // The shipped default file must not drift from defaultVideoPreset().
    expectSame(glw::readVideoPreset(folder + "Defaut.glwcfg"), glw::defaultVideoPreset());
    const VideoPreset matrix = glw::readVideoPreset(folder + "Matrix effect.glwcfg");
    EXPECT_EQ(matrix.nom, "Matrix effect");
    EXPECT_EQ(matrix.caracteres, " .:-=+*#%@");
    EXPECT_EQ(matrix.rendu, 3);
    EXPECT_EQ(matrix.imagesParSeconde, 15);
    EXPECT_EQ(matrix.deformeHauteur, 0.5);
    // Both files stay in Windows-1252 with CR LF line ends.
    for (const char* name : {"Defaut.glwcfg", "Matrix effect.glwcfg"}) {
        const std::string bytes = glw::test::readFile(folder + name);
        EXPECT_NE(bytes.find("Nom="), std::string::npos);
        // No 0xC3 byte may appear; the check treats one as a sign that the file was saved as
        // UTF-8.
        EXPECT_EQ(bytes.find("\xC3"), std::string::npos) << name << " is not in UTF-8";
        // Every LF is counted, along with those preceded by a CR. Equal counts mean no line ends
        // in LF alone, and a CR without an LF is not counted at all.
        size_t lf = 0, crlf = 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n') {
                ++lf;
                if (i > 0 && bytes[i - 1] == '\r') ++crlf;
            }
        EXPECT_EQ(lf, crlf) << name;
    }
}

} // namespace
