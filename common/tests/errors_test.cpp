// Error numbers, their texts, and how an error box carries its number.
#include "glw/errors.h"
#include "glw/messages.h"

#include "record_boxes.h"
#include "testsupport.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// number holds the named constant and expectedNumber the literal it must equal, so a constant
// bound to the wrong value fails before its text is compared.
struct NamedErrorCase {
    const char* name;
    int number;
    int expectedNumber;
    const char* description;
};

// A name bound to the wrong number would show another error's text.
const NamedErrorCase kNamedErrors[] = {
    {"invalidCall", glw::kInvalidCall, 5, "Argument ou appel de procédure incorrect"},
    {"outOfMemory", glw::kOutOfMemory, 7, "Mémoire insuffisante"},
    {"libraryLoad", glw::kLibraryLoadError, 48, "Erreur de chargement de la DLL"},
    {"internal", glw::kInternalError, 51, "Erreur interne"},
    {"fileNotFound", glw::kFileNotFound, 53, "Fichier introuvable"},
    {"fileAlreadyOpen", glw::kFileAlreadyOpen, 55, "Fichier déjà ouvert"},
    {"deviceIo", glw::kDeviceIoError, 57, "Erreur d'entrée/sortie sur périphérique"},
    {"tooManyFiles", glw::kTooManyFiles, 67, "Trop de fichiers"},
    {"pathFileAccess", glw::kPathFileAccess, 75, "Erreur d'accès au chemin/fichier"},
    {"objectVariable", glw::kObjectVariableNotSet, 91,
     "Variable objet ou variable bloc With non définie"},
    {"badFileFormat", glw::kBadFileFormat, 321, "Format de fichier incorrect"},
    {"methodNotSupported", glw::kMethodNotSupported, 438,
     "Propriété ou méthode non gérée par cet objet"},
    {"autoRedraw", glw::kCannotCreateAutoRedrawPicture, 480,
     "Impossible de créer l'image AutoRedraw"},
    {"printerProperty", glw::kPrinterPropertyNotSupported, 483,
     "Le pilote d'imprimante ne gère pas la propriété spécifiée"},
    {"printerInformation", glw::kPrinterInformationUnavailable, 484,
     "Problème pour obtenir les informations de l'imprimante du système"},
    {"unknownNumber", 1000, 1000, "Erreur définie par l'application ou par l'objet"},
};

class NamedError : public testing::TestWithParam<NamedErrorCase> {};

// The description is looked up by number, so the unknown 1000 falls back to the
// application-defined text.
TEST_P(NamedError, KeepsItsNumberAndFrenchText) {
    EXPECT_EQ(GetParam().number, GetParam().expectedNumber);
    EXPECT_EQ(glw::errorDescription(GetParam().number), GetParam().description);
}

GLW_TEST_TABLE(NamedError, kNamedErrors);

struct FormatCase {
    const char* name;
    int number;
    const char* text;
    const char* title;
    const char* line;
};

// The title is Erreur n° followed by the number. The full line joins title and text with a spaced
// colon, and the colon stays even when the text is empty, as in the Erreur n°6 case.
const FormatCase kFormats[] = {
    {"fileNamed", glw::kFileNotFound, "Fichier introuvable : photo.jpg", "Erreur n°53",
     "Erreur n°53 : Fichier introuvable : photo.jpg"},
    {"threeDigits", glw::kInvalidPicture, "Image incorrecte", "Erreur n°481",
     "Erreur n°481 : Image incorrecte"},
    {"emptyText", glw::kOverflow, "", "Erreur n°6", "Erreur n°6 : "},
};

class ErrorFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(ErrorFormat, ReadsAsEveryProgramShowsIt) {
    EXPECT_EQ(glw::errorTitle(GetParam().number), GetParam().title);
    EXPECT_EQ(glw::formatError(GetParam().number, GetParam().text), GetParam().line);
}

GLW_TEST_TABLE(ErrorFormat, kFormats);

// A BasicError built from a number alone shows that number's description as its text, under a
// critical icon with a single OK button.
TEST(ErrorBox, TitleIconAndDescription) {
    struct Seen {
        int icon, buttons;
        std::string title, text;
    } seen{};
    glw::setMessageHandler(
        [&](int icon, int buttons, const std::string& title, const std::string& text) {
            seen = {icon, buttons, title, text};
            return glw::kAnswerOk;
        });
    glw::showErrorBox(glw::BasicError(53));
    // The handler is cleared right after the box, because the lambda captures the local seen by
    // reference and must not be called by later tests.
    glw::setMessageHandler(nullptr);
    EXPECT_EQ(seen.icon, glw::kIconCritical);
    EXPECT_EQ(seen.buttons, glw::kButtonsOk);
    EXPECT_EQ(seen.title, "Erreur n°53");
    EXPECT_EQ(seen.text, "Fichier introuvable");
}

TEST(ErrorNumbers, FrenchDescriptions) {
    EXPECT_EQ(glw::errorDescription(6), "Dépassement de capacité");
    EXPECT_EQ(glw::errorDescription(11), "Division par zéro");
    EXPECT_EQ(glw::errorDescription(481), "Image incorrecte");
    EXPECT_EQ(glw::errorDescription(99999), "Erreur définie par l'application ou par l'objet");
    // errno values map to error numbers: ENOENT gives 53, file not found, and EACCES gives 70.
    EXPECT_EQ(glw::errorNumberFromErrno(ENOENT), 53);
    EXPECT_EQ(glw::errorNumberFromErrno(EACCES), 70);
}

TEST(ErrorBox, CarriesItsNumberToTheHandler) {
    // The recorded boxes keep the error number each box carries, alongside its icon, title and
    // text.
    glw::test::RecordBoxes boxes;
    glw::showErrorBox(glw::BasicError(glw::kFileNotFound, "Fichier introuvable : a.png"));
    glw::showMessage(glw::kIconInformation, glw::kButtonsOk, "Erreur n°7", "pas une erreur");
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].error, glw::kFileNotFound);
    EXPECT_EQ(boxes.boxes[0].icon, glw::kIconCritical);
    EXPECT_EQ(boxes.boxes[0].title, "Erreur n°53");
    EXPECT_EQ(boxes.boxes[0].text, "Fichier introuvable : a.png");
    // A message whose title merely looks like an error reports none.
    EXPECT_EQ(boxes.boxes[1].error, 0);
}

// First a numbered error handler is set, then a plain one. The error box goes only to the plain
// handler: setting it replaces the numbered one, which is never called. The two-argument
// showErrorBox builds the title from the number, which is 61 for kDiskFull.
TEST(ErrorBox, APlainHandlerStillGetsTheBoxAndReplacesTheOther) {
    int numbered = 0;
    glw::setErrorMessageHandler([&](int, int, const std::string&, const std::string&, int) {
        ++numbered;
        return glw::kAnswerOk;
    });
    std::string seen;
    glw::setMessageHandler([&](int, int, const std::string& title, const std::string& text) {
        seen = title + "|" + text;
        return glw::kAnswerOk;
    });
    glw::showErrorBox(glw::kDiskFull, "Disque plein : /dev/full");
    glw::setMessageHandler(nullptr);
    EXPECT_EQ(seen, "Erreur n°61|Disque plein : /dev/full");
    EXPECT_EQ(numbered, 0);
}

} // namespace
