// « Convertir un dossier… »: every picture of a folder converted with the
// settings of « Image → texte », the failures reported, the refusals made
// before anything is written, and a cancel that keeps only complete files.
#include "window_fixture.h"

#include "folder_batch.h"
#include "image_tab.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QSpinBox>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace glw::test {
namespace {

namespace fs = std::filesystem;

// Writes the bytes unchanged in binary mode; the stream is a temporary, so it is flushed and
// closed at the end of this statement, before the caller reads or lists the folder.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names of the files in folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    // Lists only the folder's own entries, not recursively, so a subfolder shows as its name
    // alone.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no set order; sorting lets two listings be compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

class FolderTest : public WindowTest {
protected:
    // Runs the conversion of folder into output and waits for its report.
    std::optional<app::FolderReport> convert(const std::string& folder, const std::string& output,
                                             app::FolderFormat format) {
        // Filled by the finished signal; stays empty while the run goes on, which is what the wait
        // below polls.
        std::optional<app::FolderReport> report;
        app::ImageTab* tab = window->imageTab();
        QObject::connect(tab->folderBatch(), &app::FolderBatch::finished, window.get(),
                         [&report](const app::FolderReport& r) { report = r; });
        // A false return is a refusal made before any run starts, so no report will come and none
        // is awaited.
        if (!tab->convertFolder(QString::fromStdString(folder), QString::fromStdString(output),
                                format))
            return std::nullopt;
        // EXPECT rather than ASSERT, because this returns a value; on a timeout the empty report
        // is returned and the caller's ASSERT_TRUE(report) stops the test.
        EXPECT_TRUE(waitFor([&] { return report.has_value(); }, 120000));
        return report;
    }
    // The window's settings for the conversions: the shape style, 60 columns.
    void chooseSettings() {
        app::ImageTab* tab = window->imageTab();
        // These settings match the glw arguments built below: --style shape, --width 60, --deform
        // 0.5.
        chooseStyle("shape");
        tab->columnsBox()->setValue(60);
        tab->heightBox()->setValue(0.5);
        // Waits for the preview run these changes started to end before any conversion begins.
        ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));
    }
};

struct FormatCase {
    const char* name;
    app::FolderFormat format;
    const char* extension;
};

// Both page formats write ".html", so the expected output names depend on the extension alone, not
// on the format.
const FormatCase kFormats[] = {
    {"text", app::FolderFormat::Text, ".txt"},
    {"page", app::FolderFormat::Html, ".html"},
    {"colourPage", app::FolderFormat::ColourHtml, ".html"},
    {"picture", app::FolderFormat::Png, ".png"},
};

class FolderFormats : public FolderTest, public testing::WithParamInterface<FormatCase> {};

// Each picture of the folder (not of its subfolders, not its other files)
// gives the very file glw img2txt or the window's own export writes for it;
// a file that is no picture is named in the report with its reason.
TEST_P(FolderFormats, EachPictureAsItsSingleExportAndTheBadOneReported) {
    const FormatCase& c = GetParam();
    chooseSettings();
    const std::string folder = work.file("pictures"), output = work.file("out");
    fs::create_directories(folder + "/sub");
    fs::create_directory(output);
    // a.png lies in the folder; b.png is made outside it and saved into it as b.bmp, so a second
    // picture format is converted too.
    const std::string a = makePicture("pictures/a.png", 160, 120);
    QImage(QString::fromStdString(makePicture("b.png", 90, 70)))
        .save(QString::fromStdString(folder + "/b.bmp"));
    // Named like a picture but not one: it counts as a picture and must fail with a reason.
    writeBytes(folder + "/bad.png", "ceci n'est pas une image");
    writeBytes(folder + "/notes.txt", "une note");
    // In a subfolder, so it must be neither converted nor counted.
    makePicture("pictures/sub/c.png", 40, 30);

    const auto report = convert(folder, output, c.format);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->cancelled);
    // 3 = a.png, b.bmp and bad.png; notes.txt and sub/c.png are not counted.
    EXPECT_EQ(report->pictures, 3);
    const std::string ext = c.extension;
    // Only two outputs: bad.png fails and writes nothing.
    EXPECT_EQ(namesIn(output), (std::vector<std::string>{"a" + ext, "b" + ext}));
    ASSERT_EQ(report->failures.size(), 1u);
    EXPECT_EQ(report->failures[0].picture, QStringLiteral("bad.png"));
    EXPECT_FALSE(report->failures[0].reason.isEmpty());
    // The failure is reported in exactly one message box, which names the picture followed by " :
    // ".
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_NE(boxes->boxes[0].text.find("bad.png : "), std::string::npos) << boxes->boxes[0].text;
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("1 en échec")), -1)
        << window->statusText().toStdString();

    for (const std::string& picture : {a, folder + "/b.bmp"}) {
        const std::string stem = fs::path(picture).stem().string();
        const std::string made = readFile(output + "/" + stem + ext);
        const std::string expected = work.file("expected-" + stem + ext);
        // Same settings as chooseSettings, so glw's output must be byte for byte what the batch
        // wrote.
        std::vector<std::string> args = {"img2txt",  picture,   "--style",
                                         "shape",    "--width", "60",
                                         "--deform", "0.5",     "--no-progress"};
        switch (c.format) {
        case app::FolderFormat::Text:
            // For text, the output file is a plain positional argument after the picture.
            args.push_back(expected);
            runGlw(args);
            break;
        case app::FolderFormat::Html:
        case app::FolderFormat::ColourHtml:
            args.insert(args.end(), {"--html", expected});
            // Only the plain page turns colour off; the colour page keeps glw's default.
            if (c.format == app::FolderFormat::Html) args.push_back("--color=never");
            runGlw(args);
            break;
        case app::FolderFormat::Png:
            // The window's own export of that picture.
            openAndWait(picture);
            // The PNG export is compared with the tab's own export of the opened picture, written
            // in the background; the wait lets it finish before it is read.
            ASSERT_TRUE(window->imageTab()->exportPngTo(QString::fromStdString(expected)));
            ASSERT_TRUE(waitFor([&] { return !window->imageTab()->saving(); }));
            break;
        }
        EXPECT_FALSE(made.empty()) << stem;
        EXPECT_TRUE(made == readFile(expected)) << stem;
    }
}

GLW_TEST_TABLE(FolderFormats, kFormats);

struct Refusal {
    const char* name;
    // Made as 40 x 30 pictures before the call.
    std::vector<const char*> files; // in the folder of pictures
    bool outputIsTheFolder;
    app::FolderFormat format;
    std::vector<const char*> said; // each in the box
};

const Refusal kRefusals[] = {
    {"twoPicturesOfOneName",
     {"a.png", "a.jpg", "z.png"},
     false,
     app::FolderFormat::Text,
     {"« a.jpg »", "« a.png »", "a.txt", "même fichier"}},
    {"anOutputReplacingAPicture",
     {"a.png", "b.png"},
     true,
     app::FolderFormat::Png,
     {"remplacerait l'image", "a.png"}},
    {"noPicture", {}, false, app::FolderFormat::Html, {"aucune image"}},
};

class FolderRefused : public FolderTest, public testing::WithParamInterface<Refusal> {};

// Refused before anything is written, the reason in French.
TEST_P(FolderRefused, BeforeAnythingIsWritten) {
    const Refusal& c = GetParam();
    const std::string folder = work.file("pictures");
    fs::create_directory(folder);
    for (const char* name : c.files)
        makePicture(std::string("pictures/") + name, 40, 30);
    // When the output is the picture folder, the snapshot below covers both.
    const std::string output = c.outputIsTheFolder ? folder : work.file("out");
    fs::create_directories(output);
    // Names and bytes taken before the call, to prove afterwards that no file was added, removed
    // or changed.
    const auto before = namesIn(folder);
    std::map<std::string, std::string> bytes;
    for (const std::string& name : before)
        bytes[name] = readFile(folder + "/" + name);

    EXPECT_FALSE(window->imageTab()->convertFolder(QString::fromStdString(folder),
                                                   QString::fromStdString(output), c.format));
    // A refusal must leave no run going.
    EXPECT_FALSE(window->imageTab()->folderBatch()->busy());
    ASSERT_EQ(boxes->boxes.size(), 1u);
    for (const char* said : c.said)
        EXPECT_NE(boxes->boxes[0].text.find(said), std::string::npos) << boxes->boxes[0].text;
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("Dossier non converti")), -1);
    EXPECT_EQ(namesIn(folder), before);
    for (const std::string& name : before)
        EXPECT_TRUE(readFile(folder + "/" + name) == bytes[name]) << name;
    // A separate output folder must stay empty.
    if (!c.outputIsTheFolder) {
        EXPECT_TRUE(namesIn(output).empty());
    }
}

GLW_TEST_TABLE(FolderRefused, kRefusals);

// The cancel button stops the run: the files written are complete (each the
// very text of its picture), the one being written is removed, and the
// report says the run was cancelled.
TEST_F(FolderTest, CancelKeepsOnlyCompleteFiles) {
    chooseStyle("shape");
    // 900 columns over 900 x 700 pictures make each conversion long enough for the cancel to land
    // while files remain to be written.
    window->imageTab()->columnsBox()->setValue(900);
    ASSERT_TRUE(waitFor([&] { return !window->imageTab()->busy(); }));
    const std::string folder = work.file("pictures"), output = work.file("out");
    fs::create_directory(folder);
    fs::create_directory(output);
    const std::string first = makePicture("pictures/p00.png", 900, 700);
    constexpr int kPictures = 16;
    // Zero-padded names p01 … p15, copies of p00, so each output must equal the one expected text.
    for (int i = 1; i < kPictures; ++i)
        fs::copy_file(first, folder + "/p" + (i < 10 ? "0" : "") + std::to_string(i) + ".png");

    std::optional<app::FolderReport> report;
    QObject::connect(window->imageTab()->folderBatch(), &app::FolderBatch::finished, window.get(),
                     [&report](const app::FolderReport& r) { report = r; });
    ASSERT_TRUE(window->imageTab()->convertFolder(
        QString::fromStdString(folder), QString::fromStdString(output), app::FolderFormat::Text));
    // Cancelled once a first file is complete.
    ASSERT_TRUE(waitFor([&] { return !namesIn(output).empty() || report; }, 120000));
    // A report already here means all 16 finished before the cancel, so the test cannot check a
    // cancel and stops with the counts.
    ASSERT_FALSE(report) << "the whole folder was converted before the cancel: "
                         << report->written.size() << " written, "
                         << (report->failures.empty() ? std::string()
                                                      : report->failures[0].reason.toStdString());
    ASSERT_TRUE(waitFor([&] { return window->cancelButton()->isVisible(); }));
    window->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return report.has_value(); }, 120000));
    EXPECT_TRUE(report->cancelled);
    EXPECT_TRUE(report->failures.empty());
    // At least the one file seen above, and fewer than all 16.
    EXPECT_GE(report->written.size(), 1);
    EXPECT_LT(report->written.size(), kPictures);
    EXPECT_NE(window->statusText().indexOf(QStringLiteral("annulée")), -1)
        << window->statusText().toStdString();

    const std::string expected = work.file("expected.txt");
    runGlw({"img2txt", first, expected, "--style", "shape", "--width", "900", "--deform",
            std::to_string(window->imageTab()->heightBox()->value()), "--no-progress"});
    const std::string text = readFile(expected);
    const auto names = namesIn(output);
    // Every file left in the output is one the report lists as written: the file being written at
    // the cancel is gone.
    EXPECT_EQ(int(names.size()), int(report->written.size()));
    for (const std::string& name : names) {
        EXPECT_EQ(fs::path(name).extension(), ".txt") << name; // no file left half-written
        EXPECT_TRUE(readFile(output + "/" + name) == text) << name;
    }
}

// The dialog fits a 1024 x 600 screen and offers the four formats.
TEST_F(FolderTest, TheDialogFitsASmallScreen) {
    // The work folder is the starting folder; the dialog offers it for both the pictures and the
    // output.
    app::FolderDialog dialog(*window, QString::fromStdString(work.path()));
    dialog.show();
    // The larger of the size hint and the minimum size hint, in each direction, is what the dialog
    // needs.
    const QSize size = dialog.sizeHint().expandedTo(dialog.minimumSizeHint());
    EXPECT_LE(size.width(), 1024);
    EXPECT_LE(size.height(), 560);
    EXPECT_EQ(dialog.formatBox()->count(), 4);
    EXPECT_EQ(dialog.folder().toStdString(), work.path());
    EXPECT_EQ(dialog.output().toStdString(), work.path());
    // The fourth entry of the format box must map to Png.
    dialog.formatBox()->setCurrentIndex(3);
    EXPECT_EQ(dialog.format(), app::FolderFormat::Png);
}

} // namespace
} // namespace glw::test
