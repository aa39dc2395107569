// The window in-process: what it shows and writes is what the engine (and
// glw, the command-line host) gives for the same settings.
#include "banner_tab.h"
#include "crop_view.h"
#include "image_tab.h"
#include "render_tab.h"
#include "video_tab.h"
#include "window_fixture.h"

#include "glw/paths.h"
#include "glw/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace glw::test {
namespace {

namespace fs = std::filesystem;

bool currentRampIsEmpty(app::ImageTab* tab) {
    return tab->rampBox()->lineEdit()->text().isEmpty();
}

struct PreviewCase {
    const char* name;
    const char* style; // "" the classic conversion
    int columns;
    double height;
    const char* ramp; // UTF-8; "" the default
    // Tone controls (the likeness styles): glw's options, "" none.
    const char* brightness;
    const char* contrast;
    bool levels;
    bool invert;
    const char* font = ""; // the shape style's, "" the default
};

const PreviewCase kPreviews[] = {
    {"defaultRamp", "", 40, 0.5, "", "", "", false, false},
    {"wideAndTall", "", 120, 1.0, "@%#*+=-:. ", "", "", false, false},
    {"rampIn1252", "", 30, 0.5, "é#. ", "", "", false, false},
    {"oneCharacter", "", 7, 2.0, "#", "", "", false, false},
    {"shapeOfPrintableAscii", "shape", 60, 0.5, "", "", "", false, false},
    {"shapeInBlocks", "shape", 50, 0.5, "█▓▒░ ", "", "", false, false},
    {"shapeInAnotherFont", "shape", 60, 0.5, "", "", "", false, false, "Liberation Mono"},
    {"rampWithTone", "ramp", 45, 0.5, "", "0.2", "1.5", false, true},
    {"ditherInBlocksLevelled", "dither", 40, 0.5, "█▓▒░ ", "", "", true, false},
};

class Preview : public WindowTest, public testing::WithParamInterface<PreviewCase> {};

// The picture opened as from the command line, then the settings changed:
// the view shows exactly the rows glw img2txt writes to a pipe for them, and
// the classic text is the engine's very bytes (Windows-1252, CR LF), which
// --format engine gives.
TEST_P(Preview, ShowsTheTextGlwWrites) {
    const auto& c = GetParam();
    const std::string picture = makePicture("photo.png", 160, 120);
    openAndWait(picture);
    app::ImageTab* tab = window->imageTab();
    chooseStyle(c.style);
    tab->columnsBox()->setValue(c.columns);
    tab->heightBox()->setValue(c.height);
    if (*c.brightness) tab->brightnessBox()->setValue(std::stod(c.brightness));
    if (*c.contrast) tab->contrastBox()->setValue(std::stod(c.contrast));
    tab->levelsBox()->setChecked(c.levels);
    tab->invertBox()->setChecked(c.invert);
    if (*c.font) tab->fontBox()->setCurrentFont(QFont(QString::fromUtf8(c.font)));
    tab->rampBox()->lineEdit()->setText(QString::fromUtf8(c.ramp));
    emit tab->rampBox()->lineEdit()->textEdited(tab->rampBox()->lineEdit()->text());
    ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));

    std::vector<std::string> args = {"img2txt",
                                     picture,
                                     "-",
                                     "--style",
                                     *c.style ? c.style : "classique",
                                     "--width",
                                     std::to_string(c.columns),
                                     "--deform",
                                     std::to_string(c.height),
                                     "--ramp",
                                     c.ramp,
                                     "--no-progress"};
    // The classic text is compared with the engine's own bytes.
    if (!*c.style) args.insert(args.end(), {"--format", "engine"});
    if (*c.brightness) args.insert(args.end(), {"--brightness", c.brightness});
    if (*c.contrast) args.insert(args.end(), {"--contrast", c.contrast});
    if (c.levels) args.insert(args.end(), {"--levels", "auto"});
    if (c.invert) args.push_back("--invert");
    if (*c.font) {
        args.insert(args.end(), {"--font", c.font});
        // The preview shows the characters in their font.
        EXPECT_EQ(tab->view()->font().family(), QString::fromUtf8(c.font));
    }
    const std::string piped = runGlw(args);
    ASSERT_FALSE(piped.empty());
    if (!*c.style) {
        // --format engine gives the engine's own text.
        EXPECT_EQ(tab->textBytes(), piped);
        EXPECT_EQ(tab->view()->toPlainText().toStdString(), shownText(piped));
    } else {
        // A pipe gets the styled rows in UTF-8 with LF.
        EXPECT_EQ(tab->view()->toPlainText().toStdString() + "\n", piped);
        const bool blocks = std::string(c.ramp).find("█") != std::string::npos;
        EXPECT_EQ(tab->textIsUtf8(), blocks);
        if (blocks) {
            EXPECT_EQ(tab->textBytes(), piped);
        }
    }
    EXPECT_TRUE(boxes->boxes.empty());
}

GLW_TEST_TABLE(Preview, kPreviews);

// A new user sees the shape style, its tone controls enabled; the classic
// conversion has no tone controls.
TEST_F(WindowTest, ShapeStyleByDefaultToneOnlyForLikenessStyles) {
    app::ImageTab* tab = window->imageTab();
    EXPECT_EQ(tab->styleBox()->currentData().toString(), QStringLiteral("shape"));
    EXPECT_EQ(tab->styleBox()->currentText(), QStringLiteral("Formes"));
    EXPECT_TRUE(currentRampIsEmpty(tab));
    struct Expect {
        const char* style;
        bool tone;
    };
    for (const Expect& e :
         {Expect{"", false}, Expect{"ramp", true}, Expect{"dither", true}, Expect{"shape", true}}) {
        chooseStyle(e.style);
        for (QWidget* w : std::initializer_list<QWidget*>{tab->brightnessBox(), tab->contrastBox(),
                                                          tab->gammaBox(), tab->sharpenBox(),
                                                          tab->levelsBox(), tab->invertBox()})
            EXPECT_EQ(w->isEnabled(), e.tone) << e.style;
        // The font is the shape style's alone.
        EXPECT_EQ(tab->fontBox()->isEnabled(), std::string(e.style) == "shape") << e.style;
    }
}

// Previews and renders talk to the engine in memory: nothing is written in
// the window's temporary folder.
TEST_F(WindowTest, PreviewAndRenderWriteNoFile) {
    const QString temporary = window->temporaryFolder();
    ASSERT_TRUE(fs::is_directory(temporary.toStdString()));
    const std::string picture = makePicture("photo.png", 160, 120);
    openAndWait(picture);
    app::ImageTab* tab = window->imageTab();
    for (const char* style : {"", "ramp", "dither", "shape"}) {
        chooseStyle(style);
        tab->columnsBox()->setValue(tab->columnsBox()->value() - 7);
        ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));
        EXPECT_TRUE(fs::is_empty(temporary.toStdString())) << style;
    }
    chooseStyle("");
    app::RenderTab* render = window->renderTab();
    ASSERT_TRUE(render->takeTextOf(*tab));
    ASSERT_TRUE(waitFor([&] { return !render->busy() && render->hasPicture(); }));
    for (int mode : {1, 7}) {
        render->modeBox()->setCurrentIndex(mode);
        ASSERT_TRUE(waitFor([&] { return !render->busy(); }));
    }
    EXPECT_TRUE(fs::is_empty(temporary.toStdString()));
    EXPECT_TRUE(boxes->boxes.empty());
}

// A width change starts a new run; a second change while it runs stops it
// from inside its progress event, and the view shows the second width.
TEST_F(WindowTest, SecondWidthChangeCancelsTheFirstRun) {
    const std::string picture = makePicture("big.png", 800, 600);
    chooseStyle("");
    openAndWait(picture);
    app::ImageTab* tab = window->imageTab();
    QSignalSpy cancelled(tab, &app::ImageTab::conversionCancelled);
    QSignalSpy shown(tab, &app::ImageTab::previewShown);
    std::atomic<int> firstRun{0};
    tab->setProgressHook([&](int run) {
        // At the first event of the first run, the user changes the width again.
        int none = 0;
        if (firstRun.compare_exchange_strong(none, run))
            QMetaObject::invokeMethod(
                tab, [tab] { tab->columnsBox()->setValue(90); }, Qt::BlockingQueuedConnection);
    });
    tab->columnsBox()->setValue(700);
    ASSERT_TRUE(waitFor([&] { return !tab->busy() && shown.count() == 1; }));
    tab->setProgressHook(nullptr);

    ASSERT_EQ(cancelled.count(), 1);
    EXPECT_EQ(cancelled.at(0).at(0).toInt(), firstRun.load());
    EXPECT_EQ(shown.at(0).at(0).toInt(), firstRun.load() + 1);
    const std::string expected = work.file("expected.txt");
    runGlw({"img2txt", picture, expected, "--width", "90", "--deform", "0.5", "--no-progress"});
    EXPECT_EQ(tab->textBytes(), readFile(expected));
}

TEST_F(WindowTest, CancelButtonStopsTheRunAndKeepsTheWindowUsable) {
    const std::string picture = makePicture("big.png", 800, 600);
    chooseStyle("");
    openAndWait(picture);
    app::ImageTab* tab = window->imageTab();
    const std::string before = tab->textBytes();
    std::atomic<bool> pressed{false};
    tab->setProgressHook([&](int) {
        if (!pressed.exchange(true))
            QMetaObject::invokeMethod(
                window.get(), [this] { window->cancelButton()->click(); },
                Qt::BlockingQueuedConnection);
    });
    tab->columnsBox()->setValue(800);
    ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));
    tab->setProgressHook(nullptr);
    EXPECT_EQ(window->statusText(), QStringLiteral("Conversion annulée."));
    EXPECT_EQ(tab->textBytes(), before);
    tab->columnsBox()->setValue(33);
    ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));
    EXPECT_EQ(tab->textBytes().find('\r'), 33u);
}

TEST_F(WindowTest, SaveWritesTheEngineBytes) {
    const std::string picture = makePicture("photo.png", 160, 120);
    chooseStyle("");
    openAndWait(picture);
    const std::string target = work.file("saved.txt");
    writeFile(target, "old");
    ASSERT_TRUE(window->imageTab()->saveTextTo(QString::fromStdString(target)));
    const std::string expected = work.file("expected.txt");
    runGlw({"img2txt", picture, expected, "--width", "100", "--deform", "0.5", "--no-progress"});
    EXPECT_EQ(readFile(target), readFile(expected));
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("Texte enregistré")), -1);
    EXPECT_EQ(window->preferences().recentFiles().front().toStdString(), target);
}

struct StyledSave {
    const char* name;
    const char* ramp;
    bool utf8; // else Windows-1252 with CR LF, as glw writes a text file
};

const StyledSave kStyledSaves[] = {
    {"printableAsciiAs1252", "", false},
    {"accentsAs1252", "éè#. ", false},
    {"blocksAsUtf8", "█▓▒░ ", true},
};

class SaveStyled : public WindowTest, public testing::WithParamInterface<StyledSave> {};

// A styled text whose characters all exist in Windows-1252 is saved as glw
// writes the text file; one with other characters in UTF-8 with LF, and the
// status bar says so.
TEST_P(SaveStyled, InWindows1252WhenItCanElseUtf8) {
    const auto& c = GetParam();
    const std::string picture = makePicture("photo.png", 160, 120);
    openAndWait(picture);
    app::ImageTab* tab = window->imageTab();
    chooseStyle("shape");
    tab->rampBox()->lineEdit()->setText(QString::fromUtf8(c.ramp));
    emit tab->rampBox()->lineEdit()->textEdited(tab->rampBox()->lineEdit()->text());
    ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));
    const std::string target = work.file("saved.txt");
    ASSERT_TRUE(tab->saveTextTo(QString::fromStdString(target)));
    std::vector<std::string> args = {
        "img2txt", picture,    c.utf8 ? "-" : work.file("expected.txt"),
        "--style", "shape",    "--width",
        "100",     "--deform", "0.5",
        "--ramp",  c.ramp,     "--no-progress"};
    const std::string piped = runGlw(args);
    const std::string expected = c.utf8 ? piped : readFile(work.file("expected.txt"));
    EXPECT_EQ(readFile(target), expected);
    // Never a "?" in the place of a character of the ramp.
    if (c.utf8) {
        EXPECT_EQ(readFile(target).find('?'), std::string::npos);
    }
    EXPECT_EQ(window->statusText().indexOf(QStringLiteral("UTF-8")) != -1, c.utf8)
        << window->statusText().toStdString();
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("Texte enregistré")), -1);
}

GLW_TEST_TABLE(SaveStyled, kStyledSaves);

struct BadSave {
    const char* name;
    const char* target; // in the work folder
    const char* box;    // part of the box's text
};

const BadSave kBadSaves[] = {
    {"missingFolder", "nowhere/art.txt", "Chemin d'accès introuvable"},
    {"targetIsFolder", "folder", "est un dossier"},
    // The text written over the picture it shows.
    {"overThePicture", "photo.png", "Fichier déjà ouvert"},
};

class SaveRefused : public WindowTest, public testing::WithParamInterface<BadSave> {};

TEST_P(SaveRefused, FrenchMessageNothingWritten) {
    const std::string picture = makePicture("photo.png", 60, 40);
    openAndWait(picture);
    fs::create_directory(work.file("folder"));
    const std::string target = work.file(GetParam().target);
    EXPECT_FALSE(window->imageTab()->saveTextTo(QString::fromStdString(target)));
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_NE(boxes->boxes[0].text.find(GetParam().box), std::string::npos) << boxes->boxes[0].text;
    EXPECT_EQ(boxes->boxes[0].title.rfind("Erreur n°", 0), 0u);
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("Texte non enregistré")), -1);
    for (const auto& e : fs::recursive_directory_iterator(work.path()))
        EXPECT_EQ(e.path().filename().string().find(".glyphwright-"), std::string::npos)
            << e.path();
    EXPECT_TRUE(window->imageTab()->hasText());
    EXPECT_EQ(readFile(picture).substr(1, 3), "PNG");
}

GLW_TEST_TABLE(SaveRefused, kBadSaves);

// Print: the job file with the print font's header, and folion started on it
// (here a recorder of its arguments).
TEST_F(WindowTest, PrintWritesTheJobFileAndStartsFolion) {
    const std::string picture = makePicture("photo.png", 60, 40);
    openAndWait(picture);
    TempDir bin, tmp;
    fs::copy_file(binFolder() + "recordargs", bin.file("folion"));
    const std::string record = work.file("args.txt");
    ScopedEnv env({{"GLW_ARGS_FILE", record}, {"TMPDIR", tmp.path()}});
    window->setPrintProgram(QString::fromStdString(bin.file("folion")));
    window->preferences().setPrintFont(QStringLiteral("Liberation Mono"));
    window->preferences().setPrintSize(6.5);
    window->imageTab()->print();
    ASSERT_TRUE(waitFor([&] { return fileExists(record) && readFile(record).size() > 10; }, 10000));
    usleep(50000);
    const std::string args = readFile(record);
    const std::string job = args.substr(args.find('\n') + 1,
                                        args.find('\n', args.find('\n') + 1) - args.find('\n') - 1);
    EXPECT_EQ(args.substr(0, args.find('\n')), bin.file("folion"));
    EXPECT_EQ(folderOfPath(job), withFinalSlash(tmp.path()));
    EXPECT_EQ(readFile(job), "[Liberation Mono:6.5]" + window->imageTab()->textBytes());
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("Aperçu avant impression ouvert")), -1);
}

TEST_F(WindowTest, PrintWithoutFolionSaysSoAndLeavesNoJob) {
    const std::string picture = makePicture("photo.png", 60, 40);
    openAndWait(picture);
    TempDir tmp;
    ScopedEnv env({{"TMPDIR", tmp.path()}});
    window->setPrintProgram(QString::fromStdString(work.file("no-folion")));
    window->imageTab()->print();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_NE(boxes->boxes[0].text.find("Impossible d'ouvrir l'aperçu avant impression"),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// Printing asks for a printer first: without one the window says what to do
// and starts no preview; with one the preview starts as usual.
struct PrinterCase {
    const char* name;
    bool printer;
    bool banner; // printed from « Bannière » rather than « Image → texte »
};

const PrinterCase kPrinters[] = {
    {"NoPrinterImage", false, false},
    {"NoPrinterBanner", false, true},
    {"APrinterImage", true, false},
};

class PrintAsksForAPrinter : public WindowTest, public testing::WithParamInterface<PrinterCase> {};

TEST_P(PrintAsksForAPrinter, StartsThePreviewOnlyWithOne) {
    const PrinterCase& c = GetParam();
    if (c.banner) {
        window->bannerTab()->textField()->setText(QStringLiteral("Salut"));
        ASSERT_TRUE(waitFor([&] { return window->bannerTab()->canPrint(); }));
    } else {
        openAndWait(makePicture("photo.png", 60, 40));
    }
    TempDir bin, tmp;
    fs::copy_file(binFolder() + "recordargs", bin.file("folion"));
    const std::string record = work.file("args.txt");
    ScopedEnv env({{"GLW_ARGS_FILE", record}, {"TMPDIR", tmp.path()}});
    window->setPrintProgram(QString::fromStdString(bin.file("folion")));
    int asked = 0;
    window->setPrinterCheck([&] {
        ++asked;
        return c.printer;
    });
    window->showStatus({});
    if (c.banner)
        window->bannerTab()->print();
    else
        window->imageTab()->print();
    EXPECT_EQ(asked, 1);
    if (c.printer) {
        ASSERT_TRUE(waitFor([&] { return fileExists(record); }, 10000));
        EXPECT_TRUE(boxes->boxes.empty());
        EXPECT_NE(window->statusText().indexOf(QStringLiteral("Aperçu avant impression ouvert")),
                  -1);
        return;
    }
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->boxes[0].icon, kIconExclamation);
    EXPECT_EQ(boxes->boxes[0].text.rfind("Aucune imprimante n'est installée", 0), 0u)
        << boxes->boxes[0].text;
    EXPECT_NE(boxes->boxes[0].text.find("Ajoutez une imprimante"), std::string::npos);
    EXPECT_NE(boxes->boxes[0].text.find("CUPS"), std::string::npos);
    EXPECT_EQ(window->statusText().indexOf(QStringLiteral("Aperçu")), -1)
        << window->statusText().toStdString();
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("aucune imprimante")), -1);
    // Nothing started, no job file written.
    QTest::qWait(300);
    EXPECT_FALSE(fileExists(record));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

GLW_TEST_TABLE(PrintAsksForAPrinter, kPrinters);

struct BannerCase {
    const char* name;
    const char* text;
    int font;
};

const BannerCase kBanners[] = {
    {"fineLetters", "Glyphwright 2026", 1},
    {"hollowCapitals", "Ok", 2},
    {"compactWithAccent", "éclair!", 3},
    {"accentsOfEveryFont", "Été ça", 1},
};

class Banner : public WindowTest, public testing::WithParamInterface<BannerCase> {};

TEST_P(Banner, SameBytesAsGlwBanner) {
    app::BannerTab* tab = window->bannerTab();
    tab->fontBox()->setCurrentIndex(GetParam().font - 1);
    tab->textField()->setText(QString::fromUtf8(GetParam().text));
    const std::string saved = work.file("banner.txt");
    ASSERT_TRUE(tab->saveTo(QString::fromStdString(saved)));
    const std::string expected = work.file("expected.txt");
    runGlw({"banner", "--font", std::to_string(GetParam().font), "--output", expected,
            GetParam().text});
    EXPECT_EQ(readFile(saved), readFile(expected));
    EXPECT_EQ(tab->view()->toPlainText().toStdString(), shownText(readFile(expected)));
}

GLW_TEST_TABLE(Banner, kBanners);

// Accented letters are lettered as their base letters, and what the font
// cannot draw is named.
TEST_F(WindowTest, BannerSaysWhatItLettersAndWhatItLacks) {
    app::BannerTab* tab = window->bannerTab();
    tab->fontBox()->setCurrentIndex(0);
    tab->textField()->setText(QStringLiteral("Noël !"));
    const QString status = window->statusText();
    EXPECT_NE(status.indexOf(QStringLiteral("« Noel ! »")), -1) << status.toStdString();
    EXPECT_NE(status.indexOf(QStringLiteral("pas de dessin pour « ! »")), -1)
        << status.toStdString();
    tab->textField()->setText(QStringLiteral("Noel"));
    EXPECT_EQ(window->statusText().indexOf(QStringLiteral("dessin")), -1);
}

// Texte -> image: the picture is the engine's BMP, as glw txt2img writes it.
TEST_F(WindowTest, TextToPictureIsTheEngineBitmap) {
    const std::string text = work.file("art.txt");
    writeFile(text, "MH:. MH\r\n:. MH:.\r\nMMMMMMM\r\n");
    app::RenderTab* tab = window->renderTab();
    ASSERT_TRUE(window->openFile(QString::fromStdString(text)));
    EXPECT_EQ(window->tabs()->currentWidget(), tab);
    tab->modeBox()->setCurrentIndex(2);
    ASSERT_TRUE(waitFor([&] { return !tab->busy() && !tab->engineBitmap().empty(); }));
    const std::string expected = work.file("expected.bmp");
    runGlw({"txt2img", text, expected, "--mode", "2", "--deform", "0.5", "--no-progress"});
    EXPECT_EQ(tab->engineBitmap(), readFile(expected));
    const std::string png = work.file("art.png");
    ASSERT_TRUE(tab->savePictureTo(QString::fromStdString(png)));
    QImage fromPng(QString::fromStdString(png)), fromBmp(QString::fromStdString(expected));
    EXPECT_EQ(fromPng.convertToFormat(QImage::Format_RGB32),
              fromBmp.convertToFormat(QImage::Format_RGB32));
    const std::string bmp = work.file("art.bmp");
    ASSERT_TRUE(tab->savePictureTo(QString::fromStdString(bmp)));
    EXPECT_EQ(readFile(bmp), readFile(expected));
}

// The preview's text painted: the picture glw txt2img paints from the text
// Enregistrer writes; a text Windows-1252 cannot hold is refused, its
// characters named, and the older picture is gone (nothing to save under
// the new source).
TEST_F(WindowTest, RenderOfThePreviewText) {
    const std::string picture = makePicture("photo.png", 160, 120);
    openAndWait(picture);
    app::ImageTab* image = window->imageTab();
    app::RenderTab* tab = window->renderTab();
    for (const char* style : {"", "shape"}) {
        chooseStyle(style);
        ASSERT_TRUE(tab->takeTextOf(*image)) << style;
        ASSERT_TRUE(waitFor([&] { return !tab->busy() && tab->hasPicture(); }));
        const std::string text = work.file("preview.txt"), expected = work.file("expected.bmp");
        writeFile(text, image->textBytes());
        runGlw({"txt2img", text, expected, "--mode", "0", "--deform", "0.5", "--no-progress"});
        EXPECT_EQ(tab->engineBitmap(), readFile(expected)) << style;
    }
    ASSERT_TRUE(boxes->boxes.empty());
    image->rampBox()->lineEdit()->setText(QStringLiteral("█▓▒░ "));
    emit image->rampBox()->lineEdit()->textEdited(image->rampBox()->lineEdit()->text());
    ASSERT_TRUE(waitFor([&] { return !image->busy(); }));
    ASSERT_TRUE(image->textIsUtf8());
    EXPECT_FALSE(tab->takeTextOf(*image));
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("Windows-1252")), -1);
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("« █ »")), -1);
    EXPECT_FALSE(tab->hasPicture());
    EXPECT_FALSE(tab->canSave());
    EXPECT_EQ(boxes->boxes.size(), 1u);
}

struct TextFileCase {
    const char* name;
    std::string bytes;
    std::string painted; // what the engine paints: Windows-1252, CR LF
};

const TextFileCase kTextFiles[] = {
    {"linuxLf", "ab#\n#cd\n", "ab#\r\n#cd\r\n"},
    {"utf8", "été#\nçà\n", "\xE9t\xE9#\r\n\xE7\xE0\r\n"},
    {"windowsCrLf", "\xE9t\xE9\r\n", "\xE9t\xE9\r\n"},
    {"lastLineWithoutEnd", "abc\nde", "abc\r\nde"},
    {"mixedEnds", "a#\r\nb#\nc#\r", "a#\r\nb#\r\nc#\r\n"},
};

class TextFile : public WindowTest, public testing::WithParamInterface<TextFileCase> {};

// Texts as Linux and Windows have them paint as glw txt2img paints their
// Windows-1252 CR LF form.
TEST_P(TextFile, PaintsLikeItsWindowsForm) {
    app::RenderTab* tab = window->renderTab();
    const std::string path = work.file("text.txt"), windows = work.file("windows.txt"),
                      expected = work.file("expected.bmp");
    writeFile(path, GetParam().bytes);
    writeFile(windows, GetParam().painted);
    ASSERT_TRUE(tab->openText(QString::fromStdString(path)));
    ASSERT_TRUE(waitFor([&] { return !tab->busy() && tab->hasPicture(); }));
    runGlw({"txt2img", windows, expected, "--mode", "0", "--deform", "0.5", "--no-progress"});
    EXPECT_EQ(tab->engineBitmap(), readFile(expected));
    EXPECT_TRUE(boxes->boxes.empty());
}

GLW_TEST_TABLE(TextFile, kTextFiles);

// A UTF-8 text with characters Windows-1252 lacks: they are named, and the
// picture of the text before is not left to be saved under this one.
TEST_F(WindowTest, TextWithCharactersThePaintingLacksIsRefused) {
    app::RenderTab* tab = window->renderTab();
    const std::string good = work.file("good.txt"), blocks = work.file("blocks.txt");
    writeFile(good, "ab\ncd\n");
    writeFile(blocks, "█▓█\n░é\n");
    ASSERT_TRUE(tab->openText(QString::fromStdString(good)));
    ASSERT_TRUE(waitFor([&] { return !tab->busy() && tab->hasPicture(); }));
    EXPECT_FALSE(tab->openText(QString::fromStdString(blocks)));
    EXPECT_FALSE(tab->hasPicture());
    EXPECT_FALSE(tab->canSave());
    const QString status = window->statusText();
    for (const char* named : {"« █ »", "« ▓ »", "« ░ »"})
        EXPECT_NE(status.indexOf(QString::fromUtf8(named)), -1) << status.toStdString();
    EXPECT_EQ(status.indexOf(QStringLiteral("« é »")), -1);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    // A change of setting paints nothing from the older text.
    tab->modeBox()->setCurrentIndex(1);
    QTest::qWait(200);
    EXPECT_FALSE(tab->busy());
    EXPECT_FALSE(tab->hasPicture());
}

struct BadOpen {
    const char* name;
    const char* file;
    const char* content; // nullptr: no file
    const char* status;
};

const BadOpen kBadOpens[] = {
    {"missingFile", "absent.png", nullptr, "Fichier introuvable"},
    {"refusedPicture", "fake.png", "not a picture at all", "Image refusée"},
    {"brokenPreset", "broken.glwcfg", "[Conversion]\r\nZoom=abc\r\n", "broken.glwcfg"},
    {"textIsAFolder", "folder.txt", "", "C'est un dossier, pas un fichier"},
    // A named pipe no one writes to froze the window in its open.
    {"presetIsAPipe", "pipe.glwcfg", "", "pipe.glwcfg"},
    {"pictureIsAPipe", "pipe.png", "", "Image refusée"},
};

class OpenRefused : public WindowTest, public testing::WithParamInterface<BadOpen> {};

TEST_P(OpenRefused, MessageAndTheWindowGoesOn) {
    const auto& c = GetParam();
    const std::string picture = makePicture("photo.png", 60, 40);
    openAndWait(picture);
    const std::string path = work.file(c.file);
    if (c.content) writeFile(path, c.content);
    if (std::string(c.name) == "textIsAFolder") {
        fs::remove(path);
        fs::create_directory(path);
    }
    if (std::string(c.name).ends_with("IsAPipe")) {
        fs::remove(path);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    const QString title = window->windowTitle();
    EXPECT_FALSE(window->openFile(QString::fromStdString(path)));
    EXPECT_NE(window->statusText().indexOf(QString::fromUtf8(c.status)), -1)
        << window->statusText().toStdString();
    EXPECT_EQ(boxes->boxes.size(), 1u);
    // A file that did not open is neither the window's nor a recent one.
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_FALSE(window->preferences().recentFiles().contains(
        QFileInfo(QString::fromStdString(path)).absoluteFilePath()));
    EXPECT_EQ(window->imageTab()->picture().toStdString(), picture);
    EXPECT_TRUE(window->imageTab()->hasText());
}

GLW_TEST_TABLE(OpenRefused, kBadOpens);

// Undo and redo step through the settings, a control's run of changes as
// one step, and the preview follows; the defaults are a step too.
TEST_F(WindowTest, UndoAndRedoStepThroughTheSettings) {
    const std::string picture = makePicture("photo.png", 160, 120);
    openAndWait(picture);
    app::ImageTab* tab = window->imageTab();
    QUndoStack* undo = tab->undoStack();
    const app::ImageSettings start = tab->settings();
    const auto shownColumns = [&] {
        EXPECT_TRUE(waitFor([&] { return !tab->busy(); }));
        const QString text = tab->view()->toPlainText();
        return int(text.left(text.indexOf(QLatin1Char('\n'))).size());
    };
    ASSERT_EQ(shownColumns(), start.columns);
    for (int c : {80, 81, 82}) // the spin box's arrow, held
        tab->columnsBox()->setValue(c);
    chooseStyle("dither");
    tab->invertBox()->setChecked(true);
    EXPECT_EQ(shownColumns(), 82);
    EXPECT_EQ(undo->undoText(), QStringLiteral("l'inversion"));

    undo->undo();
    EXPECT_FALSE(tab->invertBox()->isChecked());
    undo->undo();
    EXPECT_EQ(tab->styleBox()->currentData().toString(), QStringLiteral("shape"));
    EXPECT_EQ(tab->columnsBox()->value(), 82);
    undo->undo();
    EXPECT_EQ(tab->settings(), start);
    EXPECT_EQ(shownColumns(), start.columns);
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_EQ(tab->columnsBox()->value(), 82);
    EXPECT_EQ(shownColumns(), 82);
    // The preferences follow what is shown.
    EXPECT_EQ(window->preferences().columns(), 82);

    tab->resetSettings();
    EXPECT_EQ(tab->settings(), app::ImageSettings{});
    EXPECT_EQ(shownColumns(), 100);
    undo->undo();
    EXPECT_EQ(tab->columnsBox()->value(), 82);
    // A new change after an undo drops what could be redone.
    tab->heightBox()->setValue(1.0);
    EXPECT_FALSE(undo->canRedo());
    EXPECT_TRUE(boxes->boxes.empty());
}

// A drag on the crop view, in the view's points, to the rectangle of
// picture pixels it covers: a 400 x 200 picture drawn at half its size from
// (10, 20).
struct DragCase {
    const char* name;
    QPointF from, to;
    QRect expected;
};

const DragCase kDrags[] = {
    {"inside", {20, 30}, {60, 70}, {20, 20, 80, 80}},
    {"upAndLeft", {60, 70}, {20, 30}, {20, 20, 80, 80}},
    {"pastEveryEdge", {-50, -50}, {500, 500}, {0, 0, 400, 200}},
    // Every pixel the dragged area touches.
    {"partsOfPixelsRoundOutwards", {10.3, 20.3}, {10.8, 20.8}, {0, 0, 2, 2}},
    // Beyond the bottom right corner: its last pixel, never an empty one.
    {"beyondTheLastPixel", {210, 120}, {220, 130}, {399, 199, 1, 1}},
};

class CropDrag : public testing::TestWithParam<DragCase> {};

TEST_P(CropDrag, CoversThePixelsUnderIt) {
    const DragCase& c = GetParam();
    EXPECT_EQ(app::cropOfDrag(QRectF(10, 20, 200, 100), QSize(400, 200), c.from, c.to), c.expected);
}

GLW_TEST_TABLE(CropDrag, kDrags);

// A rectangle dragged on the picture beside the text crops it: the preview
// and the saved text are glw img2txt --crop's; undo gives the whole picture
// back, and « Image entière » too, as a step of its own.
TEST_F(WindowTest, ADraggedCropIsConvertedSavedAndUndone) {
    const std::string picture = makePicture("photo.png", 160, 120);
    chooseStyle("");
    openAndWait(picture);
    app::ImageTab* tab = window->imageTab();
    QUndoStack* undo = tab->undoStack();
    const QString whole = tab->view()->toPlainText();
    app::CropView* view = tab->cropView();
    EXPECT_FALSE(tab->wholePictureButton()->isEnabled());
    view->resize(200, 150);
    const QRectF shown = view->shownArea();
    ASSERT_FALSE(shown.isEmpty());
    const QPoint from =
        (shown.topLeft() + QPointF(shown.width() / 4, shown.height() / 5)).toPoint();
    const QPoint to =
        (shown.topLeft() + QPointF(shown.width() * 3 / 4, shown.height() * 4 / 5)).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    const QRect crop = app::cropOfDrag(shown, QSize(160, 120), from, to);
    EXPECT_EQ(tab->settings().crop, crop);
    EXPECT_GT(crop.width(), 70);
    EXPECT_LT(crop.width(), 90);
    EXPECT_EQ(undo->undoText(), QStringLiteral("le recadrage"));
    EXPECT_TRUE(tab->wholePictureButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));

    const std::string cropArg = std::to_string(crop.x()) + "," + std::to_string(crop.y()) + "," +
                                std::to_string(crop.width()) + "," + std::to_string(crop.height());
    const std::string expected = work.file("expected.txt");
    runGlw({"img2txt", picture, expected, "--width", "100", "--deform", "0.5", "--crop", cropArg,
            "--no-progress"});
    EXPECT_EQ(tab->textBytes(), readFile(expected));
    const std::string saved = work.file("saved.txt");
    ASSERT_TRUE(tab->saveTextTo(QString::fromStdString(saved)));
    EXPECT_EQ(readFile(saved), readFile(expected));
    // The exported page is of the part too.
    const std::string page = work.file("page.html"), expectedPage = work.file("expected.html");
    ASSERT_TRUE(tab->exportHtmlTo(QString::fromStdString(page), true));
    ASSERT_TRUE(waitFor([&] { return !tab->saving(); }));
    runGlw({"img2txt", picture, "--html", expectedPage, "--width", "100", "--deform", "0.5",
            "--style", "classique", "--crop", cropArg, "--no-progress"});
    EXPECT_TRUE(readFile(page) == readFile(expectedPage));

    undo->undo();
    EXPECT_TRUE(tab->settings().crop.isNull());
    EXPECT_TRUE(view->crop().isNull());
    EXPECT_FALSE(tab->wholePictureButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));
    EXPECT_EQ(tab->view()->toPlainText(), whole);
    undo->redo();
    EXPECT_EQ(tab->settings().crop, crop);
    EXPECT_EQ(view->crop(), crop);
    // « Image entière » is a step of its own.
    QTest::mouseClick(tab->wholePictureButton(), Qt::LeftButton);
    EXPECT_TRUE(tab->settings().crop.isNull());
    ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));
    EXPECT_EQ(tab->view()->toPlainText(), whole);
    undo->undo();
    EXPECT_EQ(tab->settings().crop, crop);
    // A click is no drag, and the next picture is converted whole.
    QTest::mouseClick(view, Qt::LeftButton, {}, from);
    EXPECT_EQ(tab->settings().crop, crop);
    openAndWait(makePicture("other.png", 90, 60));
    EXPECT_TRUE(tab->settings().crop.isNull());
    EXPECT_TRUE(boxes->boxes.empty());
}

// A grid larger than the preview's bound is shown in part, and saved whole,
// streamed from the engine: the very text glw writes.
TEST_F(WindowTest, APreviewTooLargeIsShownInPartAndSavedWhole) {
    const std::string picture = makePicture("tall.png", 1, 1000);
    app::ImageTab* tab = window->imageTab();
    chooseStyle("");
    tab->heightBox()->setValue(0.5);
    tab->columnsBox()->setValue(100); // 100 x 50000 characters
    openAndWait(picture);
    ASSERT_TRUE(tab->previewIsPartial());
    EXPECT_EQ(tab->view()->blockCount(), int(app::kPreviewCharacters / 100));
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("Aperçu partiel")), -1)
        << window->statusText().toStdString();
    const std::string saved = work.file("tall.txt"), expected = work.file("expected.txt");
    ASSERT_TRUE(tab->saveTextTo(QString::fromStdString(saved)));
    ASSERT_TRUE(waitFor([&] { return !tab->saving(); }));
    runGlw({"img2txt", picture, expected, "--width", "100", "--deform", "0.5", "--no-progress"});
    const std::string text = readFile(saved);
    EXPECT_EQ(text.size(), readFile(expected).size());
    EXPECT_TRUE(text == readFile(expected));
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("Texte enregistré")), -1);
    // Back under the bound, the preview is the whole text again.
    tab->columnsBox()->setValue(10);
    ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));
    EXPECT_FALSE(tab->previewIsPartial());
    EXPECT_TRUE(boxes->boxes.empty());
}

// Pages exported from the window are the pages glw img2txt --html writes,
// with and without colour.
TEST_F(WindowTest, ExportedPagesAreGlwsPages) {
    const std::string picture = makePicture("photo.png", 160, 120);
    openAndWait(picture);
    app::ImageTab* tab = window->imageTab();
    for (const char* style : {"", "shape"}) {
        chooseStyle(style);
        ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));
        for (const bool colour : {false, true}) {
            const std::string page = work.file("page.html"), expected = work.file("expected.html");
            ASSERT_TRUE(tab->exportHtmlTo(QString::fromStdString(page), colour));
            ASSERT_TRUE(waitFor([&] { return !tab->saving(); }));
            std::vector<std::string> args = {
                "img2txt",      picture,
                "--html",       expected,
                "--width",      std::to_string(tab->columnsBox()->value()),
                "--deform",     std::to_string(tab->heightBox()->value()),
                "--style",      *style ? style : "classique",
                "--no-progress"};
            if (!colour) args.push_back("--color=never");
            runGlw(args);
            EXPECT_TRUE(readFile(page) == readFile(expected)) << style << " " << colour;
            EXPECT_EQ(readFile(page).find("<span style=\"color:") != std::string::npos, colour);
        }
    }
    EXPECT_TRUE(boxes->boxes.empty());
}

// The PNG export draws each character of the whole text in a cell of the
// preview's font.
TEST_F(WindowTest, ExportedPictureDrawsTheTextInItsFont) {
    const std::string picture = makePicture("photo.png", 160, 120);
    openAndWait(picture);
    app::ImageTab* tab = window->imageTab();
    const std::string png = work.file("text.png");
    ASSERT_TRUE(tab->exportPngTo(QString::fromStdString(png)));
    ASSERT_TRUE(waitFor([&] { return !tab->saving(); }));
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    QFont font = tab->view()->font();
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    const int rows = tab->view()->blockCount(), columns = tab->columnsBox()->value();
    EXPECT_EQ(image.width(), columns * metrics.horizontalAdvance(QLatin1Char('M')));
    EXPECT_EQ(image.height(), rows * metrics.lineSpacing());
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 0);
    EXPECT_LT(dark, image.width() * image.height() / 2);
    EXPECT_TRUE(boxes->boxes.empty());
}

// The exports never write over their picture, fail without leaving a file
// where the folder is missing, and write through a link to the file it
// names, the link kept.
TEST_F(WindowTest, ExportsKeepTheUsersFiles) {
    const std::string picture = makePicture("photo.png", 60, 40);
    openAndWait(picture);
    app::ImageTab* tab = window->imageTab();
    const std::string pictureBytes = readFile(picture);
    struct Writer {
        const char* name;
        std::function<bool(const QString&)> write;
    };
    for (const Writer& w :
         {Writer{"html", [tab](const QString& p) { return tab->exportHtmlTo(p, true); }},
          Writer{"png", [tab](const QString& p) { return tab->exportPngTo(p); }}}) {
        boxes->boxes.clear();
        EXPECT_FALSE(w.write(QString::fromStdString(picture))) << w.name;
        EXPECT_EQ(readFile(picture), pictureBytes) << w.name;
        EXPECT_EQ(boxes->boxes.size(), 1u) << w.name;

        boxes->boxes.clear();
        const std::string nowhere = work.file("absent/out");
        ASSERT_TRUE(w.write(QString::fromStdString(nowhere))) << w.name;
        ASSERT_TRUE(waitFor([&] { return !tab->saving(); }));
        EXPECT_FALSE(fs::exists(work.file("absent"))) << w.name;
        EXPECT_NE(window->statusText().indexOf(QStringLiteral("non enregistrée")), -1)
            << window->statusText().toStdString();
        EXPECT_EQ(boxes->boxes.size(), 1u) << w.name;

        boxes->boxes.clear();
        const std::string real = work.file(std::string("real.") + w.name),
                          link = work.file(std::string("link.") + w.name);
        writeFile(real, "older");
        fs::create_symlink(real, link);
        ASSERT_TRUE(w.write(QString::fromStdString(link))) << w.name;
        ASSERT_TRUE(waitFor([&] { return !tab->saving(); }));
        EXPECT_TRUE(fs::is_symlink(link)) << w.name;
        EXPECT_NE(readFile(real), "older") << w.name;
        EXPECT_TRUE(boxes->boxes.empty()) << w.name;
    }
}

// Alt and a letter opens one menu, and within a menu picks one entry.
TEST_F(WindowTest, OneMnemonicPerLetterInEachMenu) {
    const auto letters = [](const QList<QAction*>& actions) {
        std::map<QChar, QStringList> seen;
        for (const QAction* a : actions) {
            const QString text = a->text();
            const int at = text.indexOf(QLatin1Char('&'));
            if (at >= 0 && at + 1 < text.size()) seen[text[at + 1].toLower()] << text;
        }
        return seen;
    };
    std::vector<QList<QAction*>> lists = {window->menuBar()->actions()};
    for (QAction* m : window->menuBar()->actions())
        if (m->menu()) lists.push_back(m->menu()->actions());
    for (const auto& actions : lists)
        for (const auto& [letter, texts] : letters(actions))
            EXPECT_EQ(texts.size(), 1) << texts.join(QStringLiteral(", ")).toStdString();
}

// The presets a package installs (in a data folder, /usr/share/glyphwright
// by default) are offered as well as those beside the program.
TEST_F(WindowTest, PresetsOfTheDataFoldersAreOffered) {
    TempDir shared;
    fs::create_directories(shared.file("glyphwright/video_cfg"));
    fs::copy_file(std::string(GLW_SOURCE_DIR) + "/setup/product/video_cfg/Defaut.glwcfg",
                  shared.file("glyphwright/video_cfg/Réglage partagé.glwcfg"));
    ScopedEnv env({{"XDG_DATA_DIRS", shared.path()}});
    app::MainWindow fresh(*engine_, window->preferences());
    const QString installed =
        QString::fromStdString(shared.file("glyphwright/video_cfg/Réglage partagé.glwcfg"));
    EXPECT_GE(fresh.videoTab()->presetBox()->findData(installed), 0);
}

// Videos of any container the video module reads open in the video tab,
// whatever the case of their suffix.
TEST_F(WindowTest, VideosOpenInTheVideoTab) {
    for (const char* name : {"clip.avi", "clip.mp4", "clip.MKV", "clip.webm", "clip.mov"}) {
        const std::string path = work.file(name);
        writeFile(path, "not looked at before a conversion");
        ASSERT_TRUE(window->openFile(QString::fromStdString(path))) << name;
        EXPECT_EQ(window->videoTab()->aviInField()->text().toStdString(), path);
        EXPECT_EQ(window->videoTab()->asciiInField()->text().toStdString(), path);
    }
    EXPECT_TRUE(boxes->boxes.empty());
}

// A save that fails leaves the last folder alone, and a folder of the
// kernel's or one that went away is never where a dialog starts.
TEST_F(WindowTest, TheLastFolderIsWhereSomethingWasSaved) {
    app::Preferences& prefs = window->preferences();
    prefs.setLastFolder(QString::fromStdString(work.path()));
    EXPECT_FALSE(window->saveDocument(QStringLiteral("/proc/glw-nulle-part.txt"), "texte",
                                      QStringLiteral("Enregistré"),
                                      QStringLiteral("Non enregistré")));
    EXPECT_EQ(prefs.lastFolder(), QString::fromStdString(work.path()));
    boxes->boxes.clear();
    for (const char* folder : {"/proc", "/proc/self/fd", "/sys/kernel", "/dev"}) {
        prefs.setLastFolder(QString::fromUtf8(folder));
        EXPECT_EQ(prefs.lastFolder(), QDir::homePath()) << folder;
    }
    prefs.setLastFolder(QString::fromStdString(work.file("parti")));
    EXPECT_EQ(prefs.lastFolder(), QDir::homePath());
    const std::string saved = work.file("gardé.txt");
    ASSERT_TRUE(window->saveDocument(QString::fromStdString(saved), "texte",
                                     QStringLiteral("Enregistré"),
                                     QStringLiteral("Non enregistré")));
    EXPECT_EQ(prefs.lastFolder(), QString::fromStdString(work.path()));
}

TEST_F(WindowTest, PreferencesLiveInTheirOwnFile) {
    const std::string picture = makePicture("photo.png", 60, 40);
    openAndWait(picture);
    app::ImageTab* tab = window->imageTab();
    tab->columnsBox()->setValue(77);
    chooseStyle("dither");
    tab->brightnessBox()->setValue(-0.25);
    tab->contrastBox()->setValue(1.5);
    tab->gammaBox()->setValue(0.8);
    tab->sharpenBox()->setValue(2);
    tab->levelsBox()->setChecked(true);
    tab->invertBox()->setChecked(true);
    tab->fontBox()->setCurrentFont(QFont(QStringLiteral("Liberation Mono")));
    ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));
    window->close();
    app::Preferences again;
    EXPECT_EQ(again.columns(), 77);
    EXPECT_EQ(again.style(), QStringLiteral("dither"));
    EXPECT_DOUBLE_EQ(again.brightness(), -0.25);
    EXPECT_DOUBLE_EQ(again.contrast(), 1.5);
    EXPECT_DOUBLE_EQ(again.gamma(), 0.8);
    EXPECT_DOUBLE_EQ(again.sharpen(), 2);
    EXPECT_TRUE(again.autoLevels());
    EXPECT_TRUE(again.invert());
    EXPECT_EQ(again.shapeFont(), QStringLiteral("Liberation Mono"));
    // A new window starts where the last one was left.
    app::MainWindow next(*engine_, again);
    EXPECT_EQ(next.imageTab()->styleBox()->currentText(), QStringLiteral("Tramé"));
    EXPECT_DOUBLE_EQ(next.imageTab()->contrastBox()->value(), 1.5);
    EXPECT_TRUE(next.imageTab()->invertBox()->isChecked());
    EXPECT_TRUE(again.fileName().endsWith(QStringLiteral("Glyphwright/glyphwright.ini")));
    const std::string engineFile = userConfigFolder() + "Glyphwright.ini";
    if (fileExists(engineFile)) {
        EXPECT_EQ(readFile(engineFile).find("Colonnes"), std::string::npos);
    }
}

} // namespace
} // namespace glw::test

namespace glw::test {
namespace {

// A short AVI made by glw from a few BMP frames.
std::string makeVideo(WindowTest& t, TempDir& work,
                      const std::function<std::string(std::vector<std::string>)>& glw,
                      int frames = 6) {
    fs::create_directory(work.file("frames"));
    for (int i = 0; i < frames; ++i) {
        QImage frame(32, 24, QImage::Format_RGB888);
        frame.fill(QColor(i * 40 % 256, 100, 200 - i * 30 % 200));
        char name[32];
        std::snprintf(name, sizeof name, "frames/%08d.bmp", i);
        frame.save(QString::fromStdString(work.file(name)), "BMP");
    }
    (void)t;
    glw({"bmp2avi", work.file("frames/00000000.bmp"), work.file("film.avi"), "--no-progress"});
    return work.file("film.avi");
}

class VideoJobs : public WindowTest {
protected:
    std::string video(int frames = 6) {
        return makeVideo(
            *this, work, [this](std::vector<std::string> a) { return runGlw(a); }, frames);
    }
    // Starts AVI -> BMP into a fresh folder and waits for its end.
    bool extract(const std::string& avi, const std::string& folder, bool stopAtOnce) {
        app::VideoTab* tab = window->videoTab();
        QSignalSpy finished(tab, &app::VideoTab::jobFinished);
        tab->aviInField()->setText(QString::fromStdString(avi));
        tab->bmpFolderField()->setText(QString::fromStdString(folder));
        if (stopAtOnce) tab->setProgressHook([tab] { tab->stopAll(); });
        tab->startAviToBmp();
        EXPECT_TRUE(waitFor([&] { return finished.count() == 1; }));
        return finished.count() == 1 && finished.at(0).at(0).toBool();
    }
};

TEST_F(VideoJobs, AviToBmpWritesEveryFrame) {
    const std::string avi = video();
    fs::create_directory(work.file("out"));
    ASSERT_TRUE(extract(avi, work.file("out"), false));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work.file("out")))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names.front(), "00000000.bmp");
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("6 images écrites")), -1);
}

// Stopped (as when the window closes during the job): nothing in the folder.
// The private folder of a closing window is removed by a process of its own,
// which may end a little after the job.
TEST_F(VideoJobs, StoppedExtractionLeavesNothing) {
    const std::string avi = video();
    fs::create_directory(work.file("out"));
    EXPECT_FALSE(extract(avi, work.file("out"), true));
    EXPECT_TRUE(waitFor([&] { return fs::is_empty(work.file("out")); }));
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("annulé")), -1);
}

// The ASCII-art video of a preset opened in the tab: the frames glw
// asciivideo writes for the same preset; stopped, it leaves nothing.
TEST_F(VideoJobs, AsciiVideoOfAPreset) {
    const std::string avi = video();
    const std::string preset = work.file("petit.glwcfg");
    writeFile(preset,
              "[Reglage]\r\nNom=Petit\r\n[Conversion]\r\nCaracteres=\"#:. \"\r\nZoom=0.5\r\n"
              "DeformeHauteur=1\r\nRendu=1\r\nPolice=DejaVu Sans Mono\r\nTaille=6\r\n"
              "[Video]\r\nImagesParSeconde=10\r\nCodec=FFV1\r\n");
    ASSERT_TRUE(window->openFile(QString::fromStdString(preset)));
    app::VideoTab* tab = window->videoTab();
    EXPECT_EQ(tab->presetBox()->currentText(), QStringLiteral("Petit"));
    tab->asciiInField()->setText(QString::fromStdString(avi));
    const std::string out = work.file("ascii.avi");
    tab->asciiOutField()->setText(QString::fromStdString(out));
    {
        QSignalSpy finished(tab, &app::VideoTab::jobFinished);
        tab->setProgressHook([tab] { tab->stopAll(); });
        tab->startAsciiVideo();
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
        EXPECT_FALSE(finished.at(0).at(0).toBool());
        EXPECT_FALSE(fs::exists(out));
        tab->setProgressHook(nullptr);
    }
    QSignalSpy finished(tab, &app::VideoTab::jobFinished);
    tab->startAsciiVideo();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
    ASSERT_TRUE(finished.at(0).at(0).toBool()) << finished.at(0).at(1).toString().toStdString();
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("Vidéo ASCII-art créée")), -1);
    const std::string expected = work.file("expected.avi");
    runGlw({"asciivideo", avi, expected, "--config", preset, "--no-progress"});
    TempDir a, b;
    runGlw({"avi2bmp", out, a.path(), "--no-progress"});
    runGlw({"avi2bmp", expected, b.path(), "--no-progress"});
    // At 10 frames a second the clip keeps its duration: fewer frames than
    // the source's, the same ones in both.
    int frames = 0;
    for (;; ++frames) {
        char name[16];
        std::snprintf(name, sizeof name, "%08d.bmp", frames);
        if (!fs::exists(b.file(name))) break;
        ASSERT_TRUE(fs::exists(a.file(name))) << name;
        EXPECT_EQ(readFile(a.file(name)), readFile(b.file(name))) << name;
    }
    EXPECT_GT(frames, 0);
    char after[16];
    std::snprintf(after, sizeof after, "%08d.bmp", frames);
    EXPECT_FALSE(fs::exists(a.file(after)));
}

// The ASCII-art video's preview: once a source and a preset are chosen, one
// frame drawn by the engine as the video draws it is shown, and a change of
// preset replaces it.
struct PreviewPresetCase {
    const char* name;
    const char* characters;
    const char* size;
};

const PreviewPresetCase kPreviewPresets[] = {
    {"small", "#:. ", "6"},
    {"large", "@%+- ", "12"},
};

// One frame drawn by the engine through its C entry, for comparison.
QImage engineFrame(const app::EngineApi& api, const std::string& clip, const std::string& preset) {
    struct Kept {
        QImage image;
    } kept;
    glw_error err{};
    api.glw_AsciiVideoFrame(
        clip.c_str(), preset.c_str(), 0, 1.0 / 3, nullptr,
        [](void* user, int32_t row, int32_t rows, const uint8_t* rgb, int32_t width) -> int {
            auto* k = static_cast<Kept*>(user);
            if (row == 0) k->image = QImage(width, rows, QImage::Format_RGB888);
            std::memcpy(k->image.scanLine(row), rgb, size_t(width) * 3);
            return 0;
        },
        &kept, &err);
    EXPECT_EQ(err.number, 0) << err.description;
    return kept.image;
}

TEST_F(VideoJobs, TheAsciiVideoPreviewShowsAFrameAndFollowsThePreset) {
    const std::string clip = work.file("clip.mp4");
    const auto made = glw::test::runProgram(
        "/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25",
                            "-frames:v", "15", "-c:v", "libx264", "-bf", "2", clip});
    ASSERT_EQ(made.status, 0) << made.err;
    app::VideoTab* tab = window->videoTab();
    QSignalSpy shown(tab, &app::VideoTab::previewShown);
    EXPECT_TRUE(tab->previewImage().isNull());
    QImage before;
    for (const PreviewPresetCase& c : kPreviewPresets) {
        SCOPED_TRACE(c.name);
        const std::string preset = work.file(std::string(c.name) + ".glwcfg");
        writeFile(preset, std::string("[Reglage]\r\nNom=") + c.name +
                              "\r\n[Conversion]\r\nCaracteres=\"" + c.characters +
                              "\"\r\nZoom=0.5\r\nDeformeHauteur=1\r\nRendu=1\r\n"
                              "Police=DejaVu Sans Mono\r\nTaille=" +
                              c.size + "\r\n[Video]\r\nImagesParSeconde=10\r\nCodec=MJPG\r\n");
        const int seen = shown.count();
        ASSERT_TRUE(window->openFile(QString::fromStdString(preset)));
        if (tab->asciiInField()->text().isEmpty()) {
            tab->asciiInField()->setText(QString::fromStdString(clip));
            tab->requestPreview();
        }
        ASSERT_TRUE(waitFor([&] { return shown.count() > seen && !tab->previewBusy(); }));
        const QImage image = tab->previewImage();
        ASSERT_FALSE(image.isNull()) << tab->previewLabel()->text().toStdString();
        EXPECT_FALSE(tab->previewLabel()->pixmap().isNull());
        // What the window shows is the engine's frame, whole.
        EXPECT_EQ(image.convertToFormat(QImage::Format_RGB888),
                  engineFrame(window->api(), clip, preset));
        // The frame fits its room in the tab.
        EXPECT_LE(tab->previewLabel()->pixmap().width(), tab->previewLabel()->width());
        EXPECT_LE(tab->previewLabel()->pixmap().height(), tab->previewLabel()->height());
        if (!before.isNull()) EXPECT_NE(image, before);
        before = image;
    }
}

// Quitting during a long job: the worker is told to stop, goes no further
// than the frame in hand, and nothing of the job is left: no frame, no
// staging folder, no unfinished video.
struct QuitCase {
    const char* name;
    bool asciiVideo; // else the extraction of the frames
};

const QuitCase kQuits[] = {
    {"DuringFrameExtraction", false},
    {"DuringAsciiArtVideo", true},
};

class QuitDuringJob : public VideoJobs, public testing::WithParamInterface<QuitCase> {};

TEST_P(QuitDuringJob, StopsTheWorkerAndLeavesNothing) {
    constexpr int kFrames = 60;
    const std::string avi = video(kFrames);
    const std::string out = work.file("out");
    fs::create_directory(out);
    app::VideoTab* tab = window->videoTab();
    // The worker holds at its third frame until the window has closed.
    std::atomic<int> events{0};
    std::atomic<bool> closed{false};
    tab->setProgressHook([&] {
        if (++events == 3)
            while (!closed.load())
                usleep(1000);
    });
    if (GetParam().asciiVideo) {
        const std::string preset = work.file("petit.glwcfg");
        writeFile(preset, "[Reglage]\r\nNom=Petit\r\n[Conversion]\r\nCaracteres=\"#:. \"\r\n"
                          "Zoom=0.5\r\nDeformeHauteur=1\r\nRendu=1\r\nPolice=DejaVu Sans "
                          "Mono\r\nTaille=6\r\n[Video]\r\nImagesParSeconde=25\r\nCodec=FFV1\r\n");
        ASSERT_TRUE(window->openFile(QString::fromStdString(preset)));
        tab->asciiInField()->setText(QString::fromStdString(avi));
        tab->asciiOutField()->setText(QString::fromStdString(out + "/ascii.avi"));
        tab->startAsciiVideo();
    } else {
        tab->aviInField()->setText(QString::fromStdString(avi));
        tab->bmpFolderField()->setText(QString::fromStdString(out));
        tab->startAviToBmp();
    }
    ASSERT_TRUE(waitFor([&] { return events.load() >= 3; }));
    window->close();
    closed = true;
    window.reset();
    // Told to stop, the worker ended with the frame it held.
    EXPECT_EQ(events.load(), 3);
    // Staged frames may still be going, in a process of their own.
    EXPECT_TRUE(waitFor([&] { return fs::is_empty(out); }, 10000));
    for (const auto& e : fs::recursive_directory_iterator(work.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".glw", 0), std::string::npos) << e.path();
}

GLW_TEST_TABLE(QuitDuringJob, kQuits);

// BMP -> AVI from the tab: the engine is given the video's real name, so it
// refuses one of the bitmaps as the target (the tab's own temporary name hid
// it before, and the video replaced the bitmap), and an older video that is
// a hard link stays one.
TEST_F(VideoJobs, AviNeverReplacesOneOfItsBitmaps) {
    video(); // makes the frames
    const std::string victim = work.file("frames/00000001.bmp");
    const std::string before = readFile(victim);
    app::VideoTab* tab = window->videoTab();
    QSignalSpy finished(tab, &app::VideoTab::jobFinished);
    tab->firstBitmapField()->setText(QString::fromStdString(work.file("frames/00000000.bmp")));
    tab->aviOutField()->setText(QString::fromStdString(victim));
    tab->startBmpToAvi();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(readFile(victim), before);
    ASSERT_FALSE(boxes->boxes.empty());
    EXPECT_NE(boxes->boxes[0].text.find("Fichier déjà ouvert"), std::string::npos)
        << boxes->boxes[0].text;
}

TEST_F(VideoJobs, AviOverAHardLinkKeepsTheLink) {
    video();
    const std::string target = work.file("film.avi"), other = work.file("autre-nom.avi");
    fs::create_hard_link(target, other);
    app::VideoTab* tab = window->videoTab();
    QSignalSpy finished(tab, &app::VideoTab::jobFinished);
    tab->firstBitmapField()->setText(QString::fromStdString(work.file("frames/00000000.bmp")));
    tab->aviOutField()->setText(QString::fromStdString(target));
    // The compression dialog is answered as a user would: OK.
    QTimer accept;
    QObject::connect(&accept, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    accept.start(50);
    tab->startBmpToAvi();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    ASSERT_TRUE(finished.at(0).at(0).toBool()) << finished.at(0).at(1).toString().toStdString();
    EXPECT_EQ(fs::hard_link_count(target), 2u);
    EXPECT_EQ(readFile(target), readFile(other));
}

TEST_F(VideoJobs, UnreadableVideoMessageAndNothingWritten) {
    writeFile(work.file("fake.avi"), "not a video");
    fs::create_directory(work.file("out"));
    EXPECT_FALSE(extract(work.file("fake.avi"), work.file("out"), false));
    EXPECT_TRUE(fs::is_empty(work.file("out")));
    ASSERT_FALSE(boxes->boxes.empty());
    EXPECT_NE(boxes->boxes[0].text.find("Le fichier a provoquer une erreur"), std::string::npos)
        << boxes->boxes[0].text;
    EXPECT_TRUE(window->videoTab()->aviInField()->isEnabled());
}

} // namespace
} // namespace glw::test

namespace glw::test {
namespace {

// Every tab's controls, the style row of Image -> texte included, fit a
// screen 1024 points wide.
TEST_F(WindowTest, FitsAScreen1024PointsWide) {
    for (int i = 0; i < window->tabs()->count(); ++i)
        EXPECT_LE(window->tabs()->widget(i)->minimumSizeHint().width(), 1000)
            << window->tabs()->tabText(i).toStdString();
    EXPECT_LE(window->minimumSizeHint().width(), 1024);
    EXPECT_LE(window->minimumWidth(), 1024);
}

} // namespace
} // namespace glw::test
