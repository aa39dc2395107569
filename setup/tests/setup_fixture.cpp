/*
 * Gives each installer test a private HOME, XDG folders and census record file under its own
 * temporary folder, and resets the installer's test hooks on the way in and out. Every message box
 * is caught into messages instead of shown: Yes/No boxes take their answer from the answers queue
 * (Yes once it is empty), all others get OK. layOutProduct builds a product folder from the built
 * programs and the data folder, and openWizard and install drive the wizard through it. The free
 * helpers poll for results that may appear after the wizard returns, list folder names, validate
 * desktop entries, run the uninstaller headless and split CRLF text.
 */
#include "setup_fixture.h"

#include "french_translations.h"
#include "installation.h"
#include "shell_helpers.h"

#include "glw/messages.h"
#include "glw/paths.h"
#include "glw/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace glw::test {

namespace {

void copyExecutable(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

} // namespace

// The desktop folder exists from the start, so the desktop option always has a place to write
// unless a test removes it.
SetupTest::SetupTest() {
    fs::create_directories(home() + "Desktop");
    env_ = std::make_unique<ScopedEnv>(std::map<std::string, std::optional<std::string>>{
        {"HOME", dir_.path() + "/home"},
        {"XDG_CONFIG_HOME", dir_.path() + "/home/.config"},
        {"XDG_DATA_HOME", dir_.path() + "/home/.local/share"},
        // Registrations as root go to the system registry: this one.
        {"XDG_CONFIG_DIRS", dir_.path() + "/etc/xdg"},
        {"GLW_ARGS_FILE", argsFile()},
    });
    // Each test starts as a non-root user writing to the real "/" prefix, with the wizard's
    // program path empty, whatever an earlier test left.
    setup::setRunningAsRootForTests(false);
    setup::setSystemRootForTests("");
    setup::InstallationDialog::setPausesForTests(0, 0);
    setup::sProgramme.clear();
    setMessageHandler(
        [this](int icon, int buttons, const std::string& title, const std::string& text) {
            messages.push_back({icon, buttons, title, text});
            // The low four bits of buttons select the button set; any box that is not Yes/No is
            // answered OK.
            if ((buttons & 0xF) != kButtonsYesNo) return static_cast<int>(kAnswerOk);
            // With no queued answer, a Yes/No question is answered Yes.
            if (answers.empty()) return static_cast<int>(kAnswerYes);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
}

// Puts back the real root answer and the "/" prefix so code run after this fixture is not left in
// test mode.
SetupTest::~SetupTest() {
    setMessageHandler(nullptr);
    setup::setRunningAsRootForTests(std::nullopt);
    setup::setSystemRootForTests("");
}

// recordargs is copied under the census program's name, so starting the census writes its
// arguments to GLW_ARGS_FILE. The help folder is optional so a test can choose help without a
// folder to copy.
std::string SetupTest::layOutProduct(const std::string& name, bool withHelp) {
    const std::string product = tmp(name) + "/";
    const std::string bin = binFolder();
    const std::string data = GLW_PRODUCT_DATA_DIR;
    fs::create_directories(product + "video_cfg");
    for (const char* program : {"setup", "regsvr32", "libglw.so", "glw"})
        copyExecutable(bin + program, product + program);
    copyExecutable(bin + "recordargs", product + "tallix");
    for (const char* file :
         {"Site officiel de GLW.url", "Site officiel Tarnwick.url", "glyphwright.svg"})
        fs::copy_file(data + "/" + file, product + file);
    fs::copy(data + "/video_cfg", product + "video_cfg", fs::copy_options::recursive);
    if (withHelp) fs::copy(data + "/aide", product + "aide", fs::copy_options::recursive);
    return product;
}

// Form_Load must accept the product folder; a failure is reported but the window is still
// returned.
std::unique_ptr<setup::WizardWindow> SetupTest::openWizard(const std::string& folder) {
    auto form = std::make_unique<setup::WizardWindow>();
    EXPECT_TRUE(form->Form_Load(folder));
    form->show();
    return form;
}

// Clicks Next until step 2, the page with the folder field and the four options, fills them in,
// then clicks once more to start the installation.
void SetupTest::install(setup::WizardWindow& form, const std::string& folder, bool help, bool menu,
                        bool desktop, bool census) {
    while (form.etape() < 2)
        form.Command1_Click();
    form.Text1->setText(QString::fromStdString(folder));
    form.Check1->setChecked(help);
    form.Check2->setChecked(menu);
    form.Check3->setChecked(desktop);
    form.Check4->setChecked(census);
    form.Command1_Click();
}

// Up to 500 × 10 ms, about 5 s. A file that exists but is still empty is not accepted yet.
bool waitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        // The recorder writes its few lines with one write when it closes the file.
        if (fileExists(path) && fs::file_size(path) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Polls the registry for the application class the same way; "" after about 5 s without an entry.
std::string waitForRegisteredEngine() {
    for (int i = 0; i < 500; ++i) {
        if (auto lib = registeredLibrary(kClassApplication)) return *lib;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Names only, not paths; std::filesystem::directory_iterator throws when the folder is missing.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// desktop-file-validate prints nothing for a valid file, so a valid entry gives exactly "status 0:
// ".
std::string validateDesktopEntry(const std::string& file) {
    const RunResult r = runProgram("/usr/bin/desktop-file-validate", {file});
    return "status " + std::to_string(r.status) + ": " + r.out + r.err;
}

// Message boxes go to standard error and Qt runs off screen, so the uninstaller runs with no
// display.
RunResult runUninstaller(const std::string& program, const std::string& answer) {
    return runProgram(program, {}, {{"GLW_MESSAGES", "stderr"}, {"QT_QPA_PLATFORM", "offscreen"}},
                      answer);
}

// A trailing part without CR LF gets "<no CR LF>" appended, so a missing final terminator shows in
// comparisons. Example: "a\r\n\r\nb" gives {"a", "", "b<no CR LF>"}.
std::vector<std::string> crlfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace glw::test

// Qt widgets need an application object; the tests run off screen.
int main(int argc, char** argv) {
    // The platform is chosen when QApplication is built, so the variable must be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the programs do: Qt's own texts in French.
    glw::installFrenchTranslations(app);
    // Googletest reads its flags after QApplication has taken its own from argc and argv.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
