// The installation wizard (the system's Form1): five steps, and the start-up
// that chooses between the wizard and the uninstallation.
#pragma once

#include <QWidget>
#include <array>
#include <string>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace glw::setup {

// Program-wide: the program's own folder with a final "/" (set first thing at
// start-up), and the installed main program (set by a successful installation).
extern std::string sCheminSource;
extern std::string sProgramme;

// Window geometry is kept in twips, as it was designed; 15 twips make a pixel
// at 96 dots per inch.
constexpr int tw(int twips) {
    return (twips + 7) / 15;
}

class WizardWindow : public QWidget {
public:
    WizardWindow();

    // The load event. Sets sCheminSource to programFolder; an "uninstall.ini"
    // there runs the uninstallation (the window is never shown) and returns
    // false; otherwise the wizard shows step 0 and true comes back.
    bool Form_Load(const std::string& programFolder);

    void AfficherStep(int Index);
    void UninstallProg();

    int etape() const { return iEtape; }
    bool termine() const { return bTermine; }

    // The click handlers, public so that the installation and tests can drive
    // the wizard as the buttons do.
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

    QLabel* Image1;
    QPushButton* Command1; // "Suivant >", then "Terminer"
    QPushButton* Command2; // "Quitter"
    QPushButton* Command3; // "< Précédent"
    QPushButton* Command4; // "Parcourir"
    std::array<QFrame*, 5> Etape;
    std::array<QLabel*, 12> Label{}; // Label[1] .. Label[11]
    QGroupBox* Frame1;
    QLineEdit* Text1;
    QCheckBox* Check1; // help
    QCheckBox* Check2; // applications menu
    QCheckBox* Check3; // desktop
    QCheckBox* Check4; // census
    QCheckBox* Check5; // start the installed program
    QLabel* Image2;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int iEtape = 0;
    bool bTermine = false;
};

} // namespace glw::setup
