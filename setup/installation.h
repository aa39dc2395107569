// The installation procedure (DemInstallation) in its dialog (the system's
// Form2): the small modal dialog "Installation en cours..." that runs the
// installation once, on its first activation, with a status line and a bar.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLabel;

namespace glw::setup {

class WizardWindow;
class PictureBox;
class OpenFolder;

// The plain files of folder (names only; no folders, no hidden files), sorted
// by name. A missing folder throws error 76 when missingIsError, else lists
// nothing.
std::vector<std::string> ListerFichiers(const std::string& folder, bool missingIsError = true);

// True when both paths name the same file or folder.
bool memeEmplacement(const std::string& a, const std::string& b);

class InstallationDialog : public QDialog {
public:
    explicit InstallationDialog(WizardWindow& wizard);

    // True once this dialog has started the installation.
    bool bShow = false;

    void DemInstallation();
    void Etat(const std::string& sEtat);
    void ErreurInstallation();

    QLabel* Label1;
    PictureBox* Barre;

    // Tests only: the pause after each library registration (800 ms) and after
    // each of the 100 bar steps that follow the census start (10 ms).
    static void setPausesForTests(int registrationMs, int censusStepMs);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void reject() override; // Escape does not close the dialog

private:
    void Form_Activate();
    std::string installerComposant(const std::string& name, const OpenFolder& dest);

    WizardWindow& wizard_;
};

} // namespace glw::setup
