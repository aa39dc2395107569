// Run-time errors with the classic Basic numbering and their French texts.
#pragma once

#include <stdexcept>
#include <string>

namespace glw {

// Every run-time error number the system knows, one name each; the French
// description of each is errorDescription's (errors.cpp).
enum ErrorNumber : int {
    kReturnWithoutGoSub = 3,
    kInvalidCall = 5, // invalid procedure call or argument
    kOverflow = 6,
    kOutOfMemory = 7,
    kSubscriptOutOfRange = 9,
    kArrayFixedOrLocked = 10,
    kDivisionByZero = 11,
    kTypeMismatch = 13,
    kOutOfStringSpace = 14,
    kCannotPerformOperation = 17,
    kUserInterrupt = 18,
    kResumeWithoutError = 20,
    kOutOfStackSpace = 28,
    kUndefinedProcedure = 35,
    kTooManyLibraryClients = 47,
    kLibraryLoadError = 48, // a library (the video module) cannot be loaded
    kBadLibraryCallingConvention = 49,
    kInternalError = 51,
    kBadFileName = 52,
    kFileNotFound = 53,
    kBadFileMode = 54,
    kFileAlreadyOpen = 55, // also: the file to write is the file to read
    kDeviceIoError = 57,
    kFileAlreadyExists = 58,
    kBadRecordLength = 59,
    kDiskFull = 61,
    kInputPastEnd = 62,
    kBadRecordNumber = 63,
    kTooManyFiles = 67,
    kDeviceUnavailable = 68,
    kPermissionDenied = 70,
    kDiskNotReady = 71,
    kRenameAcrossDisks = 74,
    kPathFileAccess = 75,
    kPathNotFound = 76,
    kObjectVariableNotSet = 91,
    kForLoopNotInitialized = 92,
    kInvalidPatternString = 93,
    kInvalidUseOfNull = 94,
    kBadFileFormat = 321,
    kCannotCreateTemporaryFile = 322,
    kObjectAlreadyLoaded = 360,
    kObjectUnloaded = 364,
    kInvalidPropertyValue = 380,
    kInvalidPropertyIndex = 381,
    kReadOnlyProperty = 383,
    kObjectRequired = 424,
    kCannotCreateObject = 429,
    kMethodNotSupported = 438, // property or method the object does not have
    kActionNotSupported = 445,
    kCannotCreateAutoRedrawPicture = 480,
    kInvalidPicture = 481,
    kPrinterError = 482,
    kPrinterPropertyNotSupported = 483,
    kPrinterInformationUnavailable = 484,
    kCannotPrintFormPicture = 486,
};

// French description of a run-time error number; unknown numbers get
// "Erreur définie par l'application ou par l'objet".
std::string errorDescription(int number);

// How every program shows an error: the title of its box, "Erreur n°53",
// and the whole line, "Erreur n°53 : Fichier introuvable : photo.jpg".
std::string errorTitle(int number);
std::string formatError(int number, const std::string& text);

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
