// Run-time errors with the classic Basic numbering and their French texts.
#pragma once

#include <stdexcept>
#include <string>

namespace glw {

// The numbers the system's texts use. Descriptions live in errors.cpp.
enum ErrorNumber : int {
    kInvalidCall = 5, // invalid procedure call or argument
    kOverflow = 6,
    kOutOfMemory = 7,
    kSubscriptOutOfRange = 9,
    kDivisionByZero = 11,
    kTypeMismatch = 13,
    kBadFileName = 52,
    kFileNotFound = 53,
    kBadFileMode = 54,
    kInputPastEnd = 62,
    kDiskFull = 61,
    kPermissionDenied = 70,
    kPathFileAccess = 75,
    kPathNotFound = 76,
    kObjectUnloaded = 364,
    kInvalidPropertyValue = 380,
    kInvalidPropertyIndex = 381,
    kInvalidPicture = 481,
    kPrinterError = 482,
};

// French description of a run-time error number; unknown numbers get
// "Erreur définie par l'application ou par l'objet".
std::string errorDescription(int number);

// A failure carrying a run-time error number, thrown inside a program and
// turned into an error box, a glw_error or an exit status at its edge.
class BasicError : public std::runtime_error {
public:
    explicit BasicError(int number);
    BasicError(int number, const std::string& description);
    int number() const noexcept { return number_; }

private:
    int number_;
};

[[noreturn]] void raiseError(int number);
[[noreturn]] void raiseError(int number, const std::string& description);

// Maps an errno value from a failed file operation to the error number the
// system reports for it (ENOENT -> 53, EACCES -> 70, ...).
int errorNumberFromErrno(int err);

// A failure about one file, its description naming the file as the user
// gave it: "Fichier introuvable : photo.jpg".
BasicError fileError(int number, const std::string& path);
// The same from the errno value of a failed file operation.
[[noreturn]] void raiseFileError(int err, const std::string& path);

// The error box: critical icon, OK button, title "Erreur n°" and the number,
// the description as text. Goes through the message service.
void showErrorBox(int number, const std::string& description);
void showErrorBox(const BasicError& error);

} // namespace glw
