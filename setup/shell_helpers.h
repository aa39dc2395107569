// The shell helpers (the system's Module1): the installer's platform chores, shared by the wizard,
// the installation and the uninstallation. Each call stands alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace glw::setup {

class PictureBox;

// Special folders, by the shell's old folder numbers.
inline constexpr long kDossierBureau = 0;     // the desktop
inline constexpr long kDossierProgrammes = 2; // the applications menu
inline constexpr long kDossierSysteme = 37;   // where component libraries go

// The colour every caller paints the progress bar with (0x00BBGGRR).
inline constexpr uint32_t kGrisBarre = 0x808080;

// The folder's path with a final "/", or "" for a number it does not know (or
// a folder it cannot name, such as the library folder of a user without HOME).
// 0: the desktop (the XDG desktop folder of user-dirs.dirs, else ~/Desktop/;
// it may not exist); 2: the applications menu, /usr/local/share/applications/
// for root (every user's menus read it), else ~/.local/share/applications/;
// 37: /usr/local/lib/ for root, else ~/.local/lib/.
std::string DossierSpecial(long lDossier);

// The folder a fresh installation proposes: /opt/Glyphwright/ for root, else
// ~/.local/opt/Glyphwright/.
std::string dossierInstallationParDefaut();

// Where the product's icon goes in the hicolor icon theme, which every menu
// reads: /usr/local/share/icons/hicolor/scalable/apps/ for root, else
// ~/.local/share/icons/hicolor/scalable/apps/.
std::string dossierIcones();
// The icon's file (beside setup in the product folder) and its theme name.
inline constexpr char kFichierIcone[] = "glyphwright.svg";
inline constexpr char kNomIcone[] = "glyphwright";

// The product's sub-folder of the applications menu, the four shortcuts the
// installer writes there (in that order) and the one it writes on the desktop.
inline constexpr char kSousDossierMenu[] = "Glyphwright";
inline constexpr const char* kRaccourcisMenu[] = {"Glyphwright.lnk", "Site officiel de GLW.lnk",
                                                  "Site officiel Tarnwick.lnk",
                                                  "Desinstaller GLW.lnk"};
inline constexpr char kRaccourciBureau[] = "Glyphwright.lnk";

// What an installation writes outside its installation folder, at the paths
// the installer computes for this user, run as root (for every user) or not:
// the menu folder (final "/") and its four entries, the desktop entry and the
// icon. A path is "" (and the list empty) where its folder is unknown.
struct EcritsHorsInstallation {
    std::string menu;
    std::vector<std::string> entreesMenu;
    std::string bureau;
    std::string icone;
};
EcritsHorsInstallation ecritsHorsInstallation(bool asRoot);

// Lets the user pick a folder (modal to owner), starting at the desktop (the
// home folder when there is no desktop folder). "" on cancel; the path has no
// final "/" except for the root itself.
std::string ChoisirDossier(QWidget* owner);

// Writes the desktop entry sDossier + sNom (".lnk" becomes ".desktop"), mode
// 0644, replacing whatever stands at that name (a link is replaced, never
// written through). sCible (%NAME% references expanded) is the program to
// start, or a ".url" web shortcut file whose address the entry opens with
// xdg-open. sIcone is an icon name or file; the icon index, window style and
// hot key have no counterpart in a desktop entry. On failure shows
// "Raccourci non faisable ! " and the error's description under "Erreur n°"
// and its number, and returns false.
bool CreerRaccourci(const std::string& sDossier, const std::string& sNom, const std::string& sCible,
                    const std::string& sDossierTravail, const std::string& sIcone, int iIcone,
                    int iStyle, const std::string& sDescription, const std::string& sArguments,
                    const std::string& sTouche);

// Paints the progress bar: cleared to white, then one rectangle in lCouleur
// (0x00BBGGRR) over iValeur/iMax of its width (iValeur clamped to 0..iMax);
// nothing at all when iMax is 0. Then lets pending events run.
void DessinerBarre(PictureBox& barre, long iValeur, long iMax, uint32_t lCouleur);

// Deletes the file sChemin, or every plain file matching it when its last part
// holds "*" or "?" (hidden files are left, as a shell's "*" leaves them).
// Folders are never deleted; every failure is ignored.
void SupprimerFichiers(const std::string& sChemin);

// Tests only: decide "running as root" for the library and default folders
// (a root test run would otherwise install into /usr/local/lib/). nullopt
// restores the real answer.
void setRunningAsRootForTests(std::optional<bool> asRoot);
// Tests only: a folder that stands for "/" in the system folders a root
// installation writes (/opt, /usr/local/lib, /usr/local/share/...), so that a
// test installs as root without touching the machine's. "" restores "/".
void setSystemRootForTests(const std::string& prefix);

} // namespace glw::setup
