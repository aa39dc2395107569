// What the installer's tests share: a private HOME with its own XDG folders,
// a product folder laid out from the build, a recorder for message boxes that
// answers Yes/No questions from a queue, and the wizard driven as a user would.
#pragma once

#include "wizard_window.h"

#include "testsupport.h"

#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace glw::test {

struct Message {
    int icon;
    int buttons;
    std::string title;
    std::string text;
};

class SetupTest : public testing::Test {
protected:
    SetupTest();
    ~SetupTest() override;

    // HOME and its folders (each with a final "/").
    std::string home() const { return dir_.path() + "/home/"; }
    std::string desktop() const { return home() + "Desktop/"; }
    std::string menu() const { return home() + ".local/share/applications/Glyphwright/"; }
    std::string icons() const { return home() + ".local/share/icons/hicolor/scalable/apps/"; }
    std::string libraryFolder() const { return home() + ".local/lib/"; }
    std::string argsFile() const { return dir_.path() + "/tallix-args"; }
    std::string tmp(const std::string& name) const { return dir_.path() + "/" + name; }

    // A product folder: setup, regsvr32, libglw.so and glw from the build,
    // the recorder program as tallix, the data files of setup/product.
    std::string layOutProduct(const std::string& name = "produit", bool withHelp = true);

    // A wizard loaded from folder, shown on step 0.
    std::unique_ptr<setup::WizardWindow> openWizard(const std::string& folder);
    // Walks from step 0 to step 2, types the folder, sets the four options and
    // presses "Suivant >" once more: the installation runs to its end.
    void install(setup::WizardWindow& form, const std::string& folder, bool help, bool menu,
                 bool desktop, bool census);

    // Messages shown so far; answers given to Yes/No questions in turn (Yes
    // when the queue is empty).
    std::vector<Message> messages;
    std::deque<int> answers;

    TempDir dir_;

private:
    std::unique_ptr<ScopedEnv> env_;
};

// Waits (a few seconds at most) until path exists as a file with something in it.
bool waitForFile(const std::string& path);
// Waits until the component registry names a library for GLW.Application.
std::string waitForRegisteredEngine();

// The names a folder holds (files and folders).
std::set<std::string> namesIn(const std::string& folder);
// What desktop-file-validate says of a file: "status 0: " when all is well.
std::string validateDesktopEntry(const std::string& file);

// Runs an installed copy of the installer as a user would, its messages on
// standard error and its question answered on standard input ("o": Yes); the
// expected end of what it prints on stderr when it removes everything.
RunResult runUninstaller(const std::string& program, const std::string& answer = "o\n");
inline constexpr char kUninstallDialogue[] = "Désintallation: Désintaller le logiciel ? [o/n]\n"
                                             "Désintallation: Désintallation OK !\n";

// The lines of a file split at CR LF (the last, empty piece dropped).
std::vector<std::string> crlfLines(const std::string& bytes);

} // namespace glw::test
