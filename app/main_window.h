// The main window of glyphwright: menus, tool bar, the four tabs and a
// status bar with the progress of the running job and its cancel button.
#pragma once

#include "engine.h"
#include "preferences.h"
#include "temporary_folder.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <string_view>

class QLabel;
class QMenu;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolButton;

namespace glw::app {

class BannerTab;
class ImageTab;
class RenderTab;
class Tab;
class VideoTab;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(const Engine& engine, Preferences& preferences, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens a file in the tab of its kind (picture, text, AVI, .glwcfg);
    // false (with a French message) when it cannot be opened.
    bool openFile(const QString& path);

    ImageTab* imageTab() const { return image_; }
    RenderTab* renderTab() const { return render_; }
    BannerTab* bannerTab() const { return banner_; }
    VideoTab* videoTab() const { return video_; }
    QTabWidget* tabs() const { return tabs_; }

    // Services of the tabs.
    const EngineApi& api() const { return engine_.api(); }
    Preferences& preferences() { return preferences_; }
    // A private folder (0700) for intermediate files, removed at the end and
    // made again when it vanished.
    QString temporaryFolder() { return temporary_.path(); }
    void showStatus(const QString& text);
    QString statusText() const;
    // A long job: the progress bar and the cancel button show the job begun
    // last; cancel is called when the user presses the button.
    int beginJob(const QString& label, std::function<void()> cancel);
    void jobProgress(int job, double done, double total, const QString& detail = {});
    void endJob(int job);
    // Shows the engine's messages, as boxes, and a problem in the status bar.
    void showMessages(const std::vector<EngineMessage>& messages);
    // An error box "Erreur n°N" with the description.
    void showError(int number, const QString& description);
    // Hands a text (Windows-1252, CR LF) to the print preview with the
    // header of the print font; false with a French message on failure.
    bool printText(const std::string& bytes1252);
    // The print preview program; folion beside glyphwright unless set.
    void setPrintProgram(const QString& program) { printProgram_ = program; }
    // Whether a printer is installed, asked before the print preview starts
    // (the printers CUPS knows unless set; tests set their own answer).
    void setPrinterCheck(std::function<bool()> check) { printerCheck_ = std::move(check); }
    // A file name from the user, or empty.
    QString askOpenPath(const QString& title, const QString& filter);
    QString askSavePath(const QString& title, const QString& filter, const QString& suggested);
    QString askFolder(const QString& title);
    void rememberFile(const QString& path);
    // Saves a document the user asked for: bytes replace the file only once
    // complete, the file joins the recent ones and the status bar says
    // "<saved> : path (N octets)"; a failure is said there ("<notSaved> :
    // why") and in an error box, and gives false.
    // input: the file the document was made from, which it never replaces.
    bool saveDocument(const QString& path, std::string_view bytes, const QString& saved,
                      const QString& notSaved, const QString& input = {});
    QToolButton* cancelButton() const { return cancel_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The whole window, the window manager's frame included, within the
    // screen's free area (the frame is known once the window is shown).
    void fitToScreen();
    bool fitted_ = false;
    void buildMenus();
    void updateActions();
    void updateRecentMenu();
    void choosePrintFont();
    void updateJobDisplay();
    Tab* currentTab() const;

    const Engine& engine_;
    Preferences& preferences_;
    TemporaryFolder temporary_;
    QTabWidget* tabs_;
    ImageTab* image_;
    RenderTab* render_;
    BannerTab* banner_;
    VideoTab* video_;
    QAction* saveAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* exportColourAction_ = nullptr;
    QAction* exportPngAction_ = nullptr;
    QAction* printAction_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QLabel* status_;
    QProgressBar* progress_;
    QToolButton* cancel_;
    QTimer* showProgressLater_;
    struct Job {
        QString label;
        std::function<void()> cancel;
        double done = 0, total = 0;
        QString detail;
    };
    std::map<int, Job> jobs_;
    int nextJob_ = 1;
    QString printProgram_;
    std::function<bool()> printerCheck_;
};

} // namespace glw::app
