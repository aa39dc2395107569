#include "glw/errors.h"

#include "glw/messages.h"

#include <cerrno>
#include <map>

namespace glw {

namespace {

const std::map<int, const char*>& descriptions() {
    static const std::map<int, const char*> table = {
        {3, "Return sans GoSub"},
        {5, "Argument ou appel de procédure incorrect"},
        {6, "Dépassement de capacité"},
        {7, "Mémoire insuffisante"},
        {9, "L'indice n'appartient pas à la sélection"},
        {10, "Ce tableau est fixe ou temporairement verrouillé"},
        {11, "Division par zéro"},
        {13, "Type incompatible"},
        {14, "Espace de chaîne insuffisant"},
        {17, "Impossible d'exécuter l'opération requise"},
        {18, "Interruption par l'utilisateur"},
        {20, "Reprise sans erreur"},
        {28, "Espace pile insuffisant"},
        {35, "Sub, Function ou Property non définie"},
        {47, "Trop de clients d'application pour la DLL"},
        {48, "Erreur de chargement de la DLL"},
        {49, "Convention d'appel DLL incorrecte"},
        {51, "Erreur interne"},
        {52, "Nom ou numéro de fichier incorrect"},
        {53, "Fichier introuvable"},
        {54, "Mode d'accès au fichier incorrect"},
        {55, "Fichier déjà ouvert"},
        {57, "Erreur d'entrée/sortie sur périphérique"},
        {58, "Ce fichier existe déjà"},
        {59, "Longueur d'enregistrement incorrecte"},
        {61, "Disque plein"},
        {62, "L'entrée dépasse la fin de fichier"},
        {63, "Numéro d'enregistrement incorrect"},
        {67, "Trop de fichiers"},
        {68, "Périphérique non disponible"},
        {70, "Permission refusée"},
        {71, "Disque non prêt"},
        {74, "Impossible de renommer avec un lecteur différent"},
        {75, "Erreur d'accès au chemin/fichier"},
        {76, "Chemin d'accès introuvable"},
        {91, "Variable objet ou variable bloc With non définie"},
        {92, "Boucle For non initialisée"},
        {93, "Format de chaîne incorrect"},
        {94, "Utilisation incorrecte de Null"},
        {321, "Format de fichier incorrect"},
        {322, "Impossible de créer le fichier temporaire nécessaire"},
        {360, "Objet déjà chargé"},
        {364, "L'objet a été déchargé"},
        {380, "Valeur de propriété incorrecte"},
        {381, "Index du tableau de propriétés incorrect"},
        {383, "Propriété en lecture seule"},
        {424, "Objet requis"},
        {429, "Le composant ne peut pas créer l'objet"},
        {438, "Propriété ou méthode non gérée par cet objet"},
        {445, "Cet objet ne gère pas cette action"},
        {480, "Impossible de créer l'image AutoRedraw"},
        {481, "Image incorrecte"},
        {482, "Erreur d'imprimante"},
        {483, "Le pilote d'imprimante ne gère pas la propriété spécifiée"},
        {484, "Problème pour obtenir les informations de l'imprimante du système"},
        {486, "Impossible d'imprimer l'image du formulaire sur ce type d'imprimante"},
    };
    return table;
}

} // namespace

std::string errorDescription(int number) {
    const auto& table = descriptions();
    auto it = table.find(number);
    if (it != table.end()) return it->second;
    return "Erreur définie par l'application ou par l'objet";
}

BasicError::BasicError(int number) : BasicError(number, errorDescription(number)) {}

BasicError::BasicError(int number, const std::string& description)
    : std::runtime_error(description), number_(number) {}

void raiseError(int number) {
    throw BasicError(number);
}

void raiseError(int number, const std::string& description) {
    throw BasicError(number, description);
}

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
    case EDQUOT:
        return kDiskFull;
    case EMFILE:
    case ENFILE:
        return 67;
    case ENOMEM:
        return kOutOfMemory;
    case EISDIR:
        return kPathFileAccess;
    case ENAMETOOLONG:
        return kBadFileName;
    case EIO:
        return 57;
    default:
        return kPathFileAccess;
    }
}

BasicError fileError(int number, const std::string& path) {
    return BasicError(number, errorDescription(number) + " : " + path);
}

void raiseFileError(int err, const std::string& path) {
    throw fileError(errorNumberFromErrno(err), path);
}

void showErrorBox(int number, const std::string& description) {
    showMessage(kIconCritical, kButtonsOk, "Erreur n°" + std::to_string(number), description);
}

void showErrorBox(const BasicError& error) {
    showErrorBox(error.number(), error.what());
}

} // namespace glw
