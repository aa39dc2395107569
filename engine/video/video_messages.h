// The texts the video conversions show, all in boxes titled "GLW".
#pragma once

namespace glw {

inline constexpr char kVideoTitle[] = "GLW";

// Bitmap model: a "BM" file whose headers promise more than the file holds.
inline constexpr char kDamagedBitmap[] =
    "Le fichier bitmap est tronqué ou ses en-têtes sont incohérents :";

// Bitmaps to video.
inline constexpr char kImageNotLoaded[] = "Impossible de charger l'image!";
inline constexpr char kFormatRefused[] =
    "Une erreur s'est produite lors de l'ecriture du fichier.\r\n"
    "La compression ne supporte pas ce format d'image ou l'image est corrompue";
inline constexpr char kAviCreationFailed[] =
    "Une erreur s'est produite pendant la création de l'AVI.";

// Video to bitmaps.
inline constexpr char kNoDecoder[] = "Aucun decompresseur video trouvé pour ce fichier AVI!";
inline constexpr char kAviUnreadable[] = "Le fichier a provoquer une erreur:";
inline constexpr char kFrameNotWritten[] = "Impossible d'écrire l'image :";
// Frames whose files would not fit in the free space of their folder.
inline constexpr char kNoRoomForFrames[] = "Pas assez de place pour les images dans le dossier";
// A header declaring frames larger than any bitmap the conversion writes.
inline constexpr char kFrameTooLarge[] = "Les images de cette vidéo sont trop grandes :";

} // namespace glw
