/*
 * Maps error numbers to French descriptions, and builds and throws BasicError. It also translates
 * errno values into error numbers and passes errors to the message service as critical boxes. The
 * description table is built once, on first use, and shared by every lookup; numbers it lacks get
 * a generic application-defined text. File errors carry the path after the description, and
 * displayed errors are titled "Erreur n°" followed by the number.
 */
#include "glw/errors.h"

#include "glw/messages.h"

#include <cerrno>
#include <map>

namespace glw {

namespace {

// A function-local static, so the table is built on first use, with thread-safe initialisation. A
// call from another static initialiser therefore still finds it built.
const std::map<int, const char*>& descriptions() {
    static const std::map<int, const char*> table = {
        {kReturnWithoutGoSub, "Return sans GoSub"},
        {kInvalidCall, "Argument ou appel de procédure incorrect"},
        {kOverflow, "Dépassement de capacité"},
        {kOutOfMemory, "Mémoire insuffisante"},
        {kSubscriptOutOfRange, "L'indice n'appartient pas à la sélection"},
        {kArrayFixedOrLocked, "Ce tableau est fixe ou temporairement verrouillé"},
        {kDivisionByZero, "Division par zéro"},
        {kTypeMismatch, "Type incompatible"},
        {kOutOfStringSpace, "Espace de chaîne insuffisant"},
        {kCannotPerformOperation, "Impossible d'exécuter l'opération requise"},
        {kUserInterrupt, "Interruption par l'utilisateur"},
        {kResumeWithoutError, "Reprise sans erreur"},
        {kOutOfStackSpace, "Espace pile insuffisant"},
        {kUndefinedProcedure, "Sub, Function ou Property non définie"},
        {kTooManyLibraryClients, "Trop de clients d'application pour la DLL"},
        {kLibraryLoadError, "Erreur de chargement de la DLL"},
        {kBadLibraryCallingConvention, "Convention d'appel DLL incorrecte"},
        {kInternalError, "Erreur interne"},
        {kBadFileName, "Nom ou numéro de fichier incorrect"},
        {kFileNotFound, "Fichier introuvable"},
        {kBadFileMode, "Mode d'accès au fichier incorrect"},
        {kFileAlreadyOpen, "Fichier déjà ouvert"},
        {kDeviceIoError, "Erreur d'entrée/sortie sur périphérique"},
        {kFileAlreadyExists, "Ce fichier existe déjà"},
        {kBadRecordLength, "Longueur d'enregistrement incorrecte"},
        {kDiskFull, "Disque plein"},
        {kInputPastEnd, "L'entrée dépasse la fin de fichier"},
        {kBadRecordNumber, "Numéro d'enregistrement incorrect"},
        {kTooManyFiles, "Trop de fichiers"},
        {kDeviceUnavailable, "Périphérique non disponible"},
        {kPermissionDenied, "Permission refusée"},
        {kDiskNotReady, "Disque non prêt"},
        {kRenameAcrossDisks, "Impossible de renommer avec un lecteur différent"},
        {kPathFileAccess, "Erreur d'accès au chemin/fichier"},
        {kPathNotFound, "Chemin d'accès introuvable"},
        {kObjectVariableNotSet, "Variable objet ou variable bloc With non définie"},
        {kForLoopNotInitialized, "Boucle For non initialisée"},
        {kInvalidPatternString, "Format de chaîne incorrect"},
        {kInvalidUseOfNull, "Utilisation incorrecte de Null"},
        {kBadFileFormat, "Format de fichier incorrect"},
        {kCannotCreateTemporaryFile, "Impossible de créer le fichier temporaire nécessaire"},
        {kObjectAlreadyLoaded, "Objet déjà chargé"},
        {kObjectUnloaded, "L'objet a été déchargé"},
        {kInvalidPropertyValue, "Valeur de propriété incorrecte"},
        {kInvalidPropertyIndex, "Index du tableau de propriétés incorrect"},
        {kReadOnlyProperty, "Propriété en lecture seule"},
        {kObjectRequired, "Objet requis"},
        {kCannotCreateObject, "Le composant ne peut pas créer l'objet"},
        {kMethodNotSupported, "Propriété ou méthode non gérée par cet objet"},
        {kActionNotSupported, "Cet objet ne gère pas cette action"},
        {kCannotCreateAutoRedrawPicture, "Impossible de créer l'image AutoRedraw"},
        {kInvalidPicture, "Image incorrecte"},
        {kPrinterError, "Erreur d'imprimante"},
        {kPrinterPropertyNotSupported, "Le pilote d'imprimante ne gère pas la propriété spécifiée"},
        {kPrinterInformationUnavailable,
         "Problème pour obtenir les informations de l'imprimante du système"},
        {kCannotPrintFormPicture,
         "Impossible d'imprimer l'image du formulaire sur ce type d'imprimante"},
    };
    return table;
}

} // namespace

// Any number outside the table, including zero and negative numbers, gets the same generic text,
// so every number has a description.
std::string errorDescription(int number) {
    const auto& table = descriptions();
    auto it = table.find(number);
    if (it != table.end()) return it->second;
    return "Erreur définie par l'application ou par l'objet";
}

// Delegates to the two-argument constructor with the table's text, so the description matches
// errorDescription for that number.
BasicError::BasicError(int number) : BasicError(number, errorDescription(number)) {}

// The description becomes what(), and the number is kept separately.
BasicError::BasicError(int number, const std::string& description)
    : std::runtime_error(description), number_(number) {}

void raiseError(int number) {
    throw BasicError(number);
}

void raiseError(int number, const std::string& description) {
    throw BasicError(number, description);
}

// Maps each errno a file call can give to the closest error number, for example ENOENT to
// kFileNotFound and EROFS to kPermissionDenied. Any errno not listed, zero included, falls back to
// the path/file access error.
int errorNumberFromErrno(int err) {
    switch (err) {
    case ENOENT:
        return kFileNotFound;
    case ENOTDIR:
        return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return kPermissionDenied;
    case ENOSPC:
#ifdef EDQUOT // not in Windows' C runtime
    case EDQUOT:
#endif
        return kDiskFull;
    case EMFILE:
    case ENFILE:
        return kTooManyFiles;
    case ENOMEM:
        return kOutOfMemory;
    case EISDIR:
        return kPathFileAccess;
    case ENAMETOOLONG:
        return kBadFileName;
    case EIO:
        return kDeviceIoError;
    default:
        return kPathFileAccess;
    }
}

// Returned rather than thrown, so the caller may throw it or keep it. Its text reads like "Fichier
// introuvable : /tmp/a.txt".
BasicError fileError(int number, const std::string& path) {
    return BasicError(number, errorDescription(number) + " : " + path);
}

// err is an errno value, not an error number, and is translated before the error is built.
void raiseFileError(int err, const std::string& path) {
    throw fileError(errorNumberFromErrno(err), path);
}

// Example: 53 gives "Erreur n°53".
std::string errorTitle(int number) {
    return "Erreur n°" + std::to_string(number);
}

// Puts title and text on one line: formatError(53, "x") gives "Erreur n°53 : x".
std::string formatError(int number, const std::string& text) {
    return errorTitle(number) + " : " + text;
}

// Always a critical icon with a single OK button. The number is passed to the message service as
// well as appearing in the title.
void showErrorBox(int number, const std::string& description) {
    showErrorMessage(kIconCritical, kButtonsOk, errorTitle(number), description, number);
}

// Shows the error's own what() text, so a file error's path appears too.
void showErrorBox(const BasicError& error) {
    showErrorBox(error.number(), error.what());
}

} // namespace glw
