// Printing on a real CUPS queue whose jobs become PDF files (cups-pdf); what
// arrived is read back with pdftotext and pdfinfo.
#include "folion_fixture.h"
#include "glw/messages.h"
#include "testsupport.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>
#include <unistd.h>

namespace {

using glw::print::MDIFormApercu;
using glw::test::runProgram;

class Printing : public glw::test::FolionTest {
protected:
    static void SetUpTestSuite() {
        out_ = std::make_unique<glw::test::TempDir>();
        queue_ = "glwtest_" + std::to_string(getpid());
        auto r = runProgram("/bin/sh", {GLW_CUPS_QUEUE_SCRIPT, "setup", queue_, out_->path()});
        if (r.status == 77) {
            skip_ = r.out;
        } else if (r.status != 0) {
            skip_.clear();
            setupError_ = "cups_queue.sh setup: " + std::to_string(r.status) + " " + r.out + r.err;
        }
    }
    static void TearDownTestSuite() {
        if (skip_.empty() && setupError_.empty())
            runProgram("/bin/sh", {GLW_CUPS_QUEUE_SCRIPT, "teardown", queue_});
        out_.reset();
    }
    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        ASSERT_EQ(setupError_, "");
        // Each test counts the files of its own jobs.
        for (const auto& e : std::filesystem::directory_iterator(out_->path()))
            std::filesystem::remove_all(e.path());
        FolionTest::SetUp();
        // The system's printers, as the program sees them.
        glw::print::setPrinterNamesSource({});
    }

    // Opens the job and chooses the test queue in the printer list.
    MDIFormApercu* openOnQueue(const std::string& job) {
        auto* a = openJob(job);
        if (!a) return nullptr;
        const int index = a->Combo3()->findText(QString::fromStdString(queue_));
        EXPECT_GE(index, 0) << "queue not in the printer list";
        a->Combo3()->setCurrentIndex(index);
        return a;
    }

    // Waits until the queue is empty and count PDF files have arrived; gives
    // them oldest first.
    static std::vector<std::string> waitForPdfs(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<std::filesystem::directory_entry> files;
            for (const auto& e : std::filesystem::directory_iterator(out_->path()))
                if (e.path().extension() == ".pdf") files.push_back(e);
            const auto pending = runProgram("/usr/bin/lpstat", {"-o", queue_});
            if (files.size() >= count && pending.out.empty()) {
                std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
                    return a.last_write_time() < b.last_write_time();
                });
                std::vector<std::string> paths;
                for (const auto& f : files)
                    paths.push_back(f.path().string());
                return paths;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ADD_FAILURE() << "no PDF came out of the queue " << queue_;
        return {};
    }

    static std::string text(const std::string& pdf) {
        return runProgram("/usr/bin/pdftotext", {"-layout", pdf, "-"}).out;
    }

    static std::string info(const std::string& pdf, const std::string& key) {
        const std::string out = runProgram("/usr/bin/pdfinfo", {pdf}).out;
        const std::regex line(key + ":\\s*([^\\n]*)");
        std::smatch m;
        return std::regex_search(out, m, line) ? m[1].str() : std::string();
    }

    // Where a word was printed, in points from the top left of its sheet.
    static QRectF wordBox(const std::string& pdf, const std::string& word) {
        const std::string boxes = runProgram("/usr/bin/pdftotext", {"-bbox", pdf, "-"}).out;
        const std::regex box("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                             "yMax=\"([0-9.]+)\">" +
                             word + "<");
        std::smatch m;
        if (!std::regex_search(boxes, m, box)) return {};
        return QRectF(QPointF(std::stod(m[1]), std::stod(m[2])),
                      QPointF(std::stod(m[3]), std::stod(m[4])));
    }

    // Width and height of the first page, in points.
    static std::pair<double, double> pageSize(const std::string& pdf) {
        const std::string size = info(pdf, "Page size");
        double w = 0, h = 0;
        std::sscanf(size.c_str(), "%lf x %lf", &w, &h);
        return {w, h};
    }

    // Press "Imprimer" and check the confirmation.
    void print(MDIFormApercu* a) {
        recorder.clear();
        a->Command1()->click();
        ASSERT_EQ(recorder.messages().size(), 1u)
            << (recorder.messages().empty() ? "" : recorder.messages()[0].text);
        EXPECT_EQ(recorder.messages()[0].text, "Impression lancée sur '" + queue_ + "' !");
        EXPECT_EQ(recorder.messages()[0].icon, glw::kIconInformation);
        EXPECT_EQ(recorder.messages()[0].title, "Aperçu avant impression");
        EXPECT_TRUE(a->Command1()->isEnabled());
    }

    static inline std::unique_ptr<glw::test::TempDir> out_;
    static inline std::string queue_;
    static inline std::string skip_;
    static inline std::string setupError_;
};

TEST_F(Printing, PortraitTextArrivesCentred) {
    auto* a = openOnQueue("[Courier New:12]BONJOUR GLYPHWRIGHT\r\nDEUXIEME LIGNE\r\n");
    ASSERT_NE(a, nullptr);
    a->Command2()->click(); // the zoom of the preview changes nothing on paper
    print(a);
    const auto pdfs = waitForPdfs(1);
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string printed = text(pdfs[0]);
    EXPECT_NE(printed.find("BONJOUR GLYPHWRIGHT"), std::string::npos) << printed;
    EXPECT_NE(printed.find("DEUXIEME LIGNE"), std::string::npos) << printed;
    const auto [w, h] = pageSize(pdfs[0]);
    EXPECT_LT(w, h);
    EXPECT_EQ(info(pdfs[0], "Pages"), "1");
    // The block stands in the middle of the sheet, its lines one under the
    // other from one left edge; the printer's margins may shift it a little.
    const QRectF first = wordBox(pdfs[0], "BONJOUR");
    const QRectF second = wordBox(pdfs[0], "DEUXIEME");
    const QRectF wide = wordBox(pdfs[0], "GLYPHWRIGHT");
    EXPECT_GT(first.width(), first.height());
    // Printed at 12 points whatever the zoom of the preview: seven characters
    // of Courier New are 7 x 0.6 x 12 = 50.4 points wide.
    EXPECT_NEAR(first.width(), 50.4, 1.5);
    EXPECT_NEAR(first.left(), second.left(), 1);
    EXPECT_NEAR((first.left() + wide.right()) / 2, w / 2, 10);
    EXPECT_NEAR((first.top() + second.bottom()) / 2, h / 2, 10);
}

TEST_F(Printing, LandscapeTurnsTheSheet) {
    auto* a = openOnQueue("[Courier New:14]PAYSAGE\r\n");
    ASSERT_NE(a, nullptr);
    a->selectCombo1(1);
    print(a);
    const auto pdfs = waitForPdfs(1);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_NE(text(pdfs[0]).find("PAYSAGE"), std::string::npos);
    // The sheet stays as the printer feeds it; the text on it is turned.
    const QRectF word = wordBox(pdfs[0], "PAYSAGE");
    EXPECT_GT(word.height(), 3 * word.width());
}

TEST_F(Printing, TwoPressesMakeTwoJobs) {
    auto* a = openOnQueue("[Courier New:10]DEUX FOIS\r\n");
    ASSERT_NE(a, nullptr);
    print(a);
    print(a);
    const auto pdfs = waitForPdfs(2);
    ASSERT_EQ(pdfs.size(), 2u);
    for (const auto& pdf : pdfs)
        EXPECT_NE(text(pdf).find("DEUX FOIS"), std::string::npos);
}

// An error while drawing is reported, and the job is ended and confirmed
// all the same: 2500 points is beyond any font on paper (0.4 times it was
// still drawn in the preview).
TEST_F(Printing, DrawingErrorIsReportedAndTheJobStillEnds) {
    auto* a = openOnQueue("[Courier New:2500]X");
    ASSERT_NE(a, nullptr);
    recorder.clear();
    // The drawing's error box comes while the job is built: the button is
    // disabled then.
    std::vector<bool> enabled;
    glw::setMessageHandler([&](int icon, int, const std::string& title, const std::string& text) {
        enabled.push_back(a->Command1()->isEnabled());
        recorder.record(icon, title, text);
        return int(glw::kAnswerOk);
    });
    a->Command1()->click();
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
    ASSERT_EQ(recorder.messages().size(), 2u);
    EXPECT_EQ(recorder.messages()[0].title, "Erreur n°380");
    EXPECT_EQ(recorder.messages()[1].text, "Impression lancée sur '" + queue_ + "' !");
    EXPECT_EQ(waitForPdfs(1).size(), 1u);
}

// A text taller than the printable area is not cut: it starts at the top of
// the first sheet and goes on over further sheets, every line once, in order.
TEST_F(Printing, TallTextArrivesWholeOnSeveralSheets) {
    std::string job = "[Courier New:12]";
    for (int i = 1; i <= 150; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "LIGNE %03d %s\r\n", i, i % 2 ? "@@@@" : "@@");
        job += line;
    }
    auto* a = openOnQueue(job);
    ASSERT_NE(a, nullptr);
    print(a);
    const auto pdfs = waitForPdfs(1);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_GE(std::stoi(info(pdfs[0], "Pages")), 3);
    const std::string printed = text(pdfs[0]);
    size_t at = 0;
    for (int i = 1; i <= 150; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "LIGNE %03d", i);
        const size_t found = printed.find(label, at);
        ASSERT_NE(found, std::string::npos) << label << " missing or out of order";
        at = found;
    }
    // The first line is at the top of the first sheet.
    EXPECT_LT(printed.find("LIGNE 001"), printed.find('\n', printed.find_first_not_of(" \n")) + 1);

    // The preview shows the same sheets: as many, each starting with the
    // line that starts the printed one.
    const auto* picture = a->formPage()->Picture1();
    const int pages = std::stoi(info(pdfs[0], "Pages"));
    ASSERT_EQ(picture->sheetCount(), pages);
    for (int p = 1; p <= pages; ++p) {
        const std::string page =
            runProgram("/usr/bin/pdftotext",
                       {"-f", std::to_string(p), "-l", std::to_string(p), "-layout", pdfs[0], "-"})
                .out;
        const size_t at = page.find("LIGNE ");
        ASSERT_NE(at, std::string::npos) << "page " << p;
        EXPECT_EQ(std::stoi(page.substr(at + 6, 3)), picture->sheetFirstLines()[p - 1] + 1)
            << "page " << p;
    }
    EXPECT_TRUE(a->nextSheet()->isVisible());
    EXPECT_EQ(a->sheetLabel()->text(), QStringLiteral("Feuille 1 / %1").arg(pages));
    a->nextSheet()->click();
    EXPECT_EQ(picture->shownSheet(), 1);
    EXPECT_EQ(a->sheetLabel()->text(), QStringLiteral("Feuille 2 / %1").arg(pages));
    EXPECT_TRUE(a->previousSheet()->isEnabled());
}

} // namespace
