/*
 * Builds the main window: four tabs, the menus and toolbar, and a status bar with a delayed
 * progress bar and a cancel button. Menu actions ask the current tab through the Tab interface
 * (canSave, save, zoom and so on), and updateActions re-reads those answers whenever a tab signals
 * actionsChanged or the current tab changes. Background work registers with beginJob, reports with
 * jobProgress and finishes with endJob; the bar shows the job with the highest id. openFile sends
 * a path to a tab by its suffix and records it in Preferences, which also keep the last folder,
 * the print font and the window geometry.
 */
#include "main_window.h"

#include "banner_tab.h"
#include "folder_batch.h"
#include "image_tab.h"
#include "output.h"
#include "render_tab.h"
#include "video_tab.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/output_file.h"
#include "glw/paths.h"
#include "glw/print_job.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QUndoStack>

#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

namespace glw::app {

namespace {

// A job that ends within this delay never shows the bar: endJob empties jobs_ and stops the timer
// before it fires.
constexpr int kProgressDelayMs = 300;

// The desktop theme's icon when it has one, else the style's standard pixmap.
QIcon themed(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QLatin1String(name), qApp->style()->standardIcon(fallback));
}

} // namespace

MainWindow::MainWindow(const Engine& engine, Preferences& preferences, QWidget* parent)
    : QMainWindow(parent), engine_(engine), preferences_(preferences) {
    setWindowTitle(QStringLiteral("Glyphwright"));
    setWindowIcon(QIcon(QStringLiteral(":/glyphwright.png")));
    setAcceptDrops(true);

    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    image_ = new ImageTab(*this);
    render_ = new RenderTab(*this);
    banner_ = new BannerTab(*this);
    video_ = new VideoTab(*this);
    tabs_->addTab(image_, QStringLiteral("Image → texte"));
    tabs_->addTab(render_, QStringLiteral("Texte → image"));
    tabs_->addTab(banner_, QStringLiteral("Bannière"));
    tabs_->addTab(video_, QStringLiteral("Vidéo"));
    setCentralWidget(tabs_);
    // Any tab changing what it can do refreshes the enabled state of Save, Copy, Print and the
    // exports.
    for (Tab* tab : {static_cast<Tab*>(image_), static_cast<Tab*>(render_),
                     static_cast<Tab*>(banner_), static_cast<Tab*>(video_)})
        connect(tab, &Tab::actionsChanged, this, &MainWindow::updateActions);
    // The video tab checks its module each time it becomes current, not only once.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        updateActions();
        if (tabs_->currentWidget() == video_) video_->checkVideoModule();
    });

    status_ = new QLabel(this);
    // Selectable so a path or an error in the status can be copied.
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progress_ = new QProgressBar(this);
    progress_->setMaximumWidth(220);
    progress_->setTextVisible(true);
    cancel_ = new QToolButton(this);
    cancel_->setText(QStringLiteral("Annuler"));
    cancel_->setToolTip(QStringLiteral("Arrête le travail en cours (Échap)"));
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    cancel_->setIcon(themed("process-stop", QStyle::SP_BrowserStop));
    cancel_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Cancel acts on the newest job only (the map's last, highest id). The job stays listed until
    // its owner calls endJob, so the bar keeps showing it meanwhile.
    connect(cancel_, &QToolButton::clicked, this, [this] {
        if (jobs_.empty()) return;
        auto& job = jobs_.rbegin()->second;
        if (job.cancel) job.cancel();
        showStatus(job.label + QStringLiteral(" : annulation demandée…"));
    });
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(progress_);
    statusBar()->addPermanentWidget(cancel_);
    progress_->hide();
    cancel_->hide();
    // Single-shot: its timeout is the first moment the bar may appear for the pending job.
    showProgressLater_ = new QTimer(this);
    showProgressLater_->setSingleShot(true);
    connect(showProgressLater_, &QTimer::timeout, this, &MainWindow::updateJobDisplay);

    // Menus are built after the tabs: buildMenus reads image_'s undo stack and tabs_->count() for
    // the tab shortcuts.
    buildMenus();
    // A first window no larger than the screen it opens on (1024 x 600 too).
    if (!restoreGeometry(preferences_.geometry()))
        resize(QSize(1000, 720).boundedTo(screen()->availableGeometry().size()));
    showStatus(QStringLiteral("Prêt. Ouvrez une image (Ctrl+O) ou déposez un fichier dans la "
                              "fenêtre."));
    updateActions();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show is fitted; later shows keep whatever the user made of the window.
    if (fitted_) return;
    fitted_ = true;
    // The window manager frames the window after it is mapped.
    QTimer::singleShot(150, this, &MainWindow::fitToScreen);
}

// Keeps the framed window on its screen: decoration is the frame minus the client size, the client
// is shrunk so client plus frame fits (never below minimumSizeHint), then the frame is moved
// inside.
void MainWindow::fitToScreen() {
    if (isMaximized() || isFullScreen()) return;
    const QRect available = screen()->availableGeometry();
    const QSize decoration = frameGeometry().size() - size();
    const QSize fit = size().boundedTo(available.size() - decoration).expandedTo(minimumSizeHint());
    if (fit != size()) resize(fit);
    const QRect frame(frameGeometry().topLeft(), fit + decoration);
    QPoint to = frame.topLeft();
    // Example: available x from 0 to 1919, frame 1000 wide at x 1500: the upper bound is 1920 -
    // 1000 = 920, so it moves to 920. A frame wider than the screen gets the left edge, keeping
    // its title visible.
    to.setX(std::clamp(to.x(), available.left(),
                       std::max(available.left(), available.right() + 1 - frame.width())));
    to.setY(std::clamp(to.y(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - frame.height())));
    if (to != frame.topLeft()) move(to);
}

// Stops the tabs again for a window destroyed without a close event; the workers then wait for
// their runs.
MainWindow::~MainWindow() {
    for (Tab* tab : {static_cast<Tab*>(image_), static_cast<Tab*>(render_),
                     static_cast<Tab*>(banner_), static_cast<Tab*>(video_)})
        tab->stopAll();
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Fichier"));
    QAction* open = file->addAction(themed("document-open", QStyle::SP_DialogOpenButton),
                                    QStringLiteral("&Ouvrir…"));
    open->setShortcut(QKeySequence::Open);
    open->setToolTip(QStringLiteral("Ouvrir une image, un texte, une vidéo AVI ou un réglage "
                                    "vidéo (Ctrl+O)"));
    // A cancelled dialog returns an empty path, and nothing is opened.
    connect(open, &QAction::triggered, this, [this] {
        const QString path = askOpenPath(
            QStringLiteral("Ouvrir"),
            QStringLiteral("Fichiers de Glyphwright (*.bmp *.png *.jpg *.jpeg *.gif *.tif *.tiff "
                           "*.webp *.ppm *.pgm *.txt *.avi *.glwcfg);;Images (*.bmp *.png *.jpg "
                           "*.jpeg *.gif *.tif *.tiff *.webp *.ppm *.pgm);;Textes ASCII "
                           "(*.txt);;Vidéos AVI (*.avi);;Réglages vidéo (*.glwcfg);;Tous les "
                           "fichiers (*)"));
        if (!path.isEmpty()) openFile(path);
    });
    recentMenu_ = file->addMenu(QStringLiteral("Fichiers &récents"));
    updateRecentMenu();
    file->addSeparator();
    saveAction_ = file->addAction(themed("document-save-as", QStyle::SP_DialogSaveButton),
                                  QStringLiteral("&Enregistrer sous…"));
    saveAction_->setShortcut(QKeySequence::Save);
    connect(saveAction_, &QAction::triggered, this, [this] {
        // The tab is asked again at the time of use, not only when the action was last enabled.
        if (Tab* t = currentTab(); t && t->canSave()) t->save();
    });
    // Pages of « Image → texte », written as glw img2txt --html writes them.
    exportAction_ = file->addAction(QStringLiteral("E&xporter en page HTML…"));
    // Each export switches to « Image → texte » first, since it is that tab's text that is
    // exported whatever tab was current.
    connect(exportAction_, &QAction::triggered, this, [this] {
        tabs_->setCurrentWidget(image_);
        image_->exportHtml(false);
    });
    exportColourAction_ = file->addAction(QStringLiteral("Exporter en page HTML en &couleur…"));
    connect(exportColourAction_, &QAction::triggered, this, [this] {
        tabs_->setCurrentWidget(image_);
        image_->exportHtml(true);
    });
    exportPngAction_ = file->addAction(QStringLiteral("Exporter en i&mage PNG…"));
    connect(exportPngAction_, &QAction::triggered, this, [this] {
        tabs_->setCurrentWidget(image_);
        image_->exportPng();
    });
    // Every picture of a folder with the settings of « Image → texte ».
    QAction* convertFolder = file->addAction(QStringLiteral("Convertir un &dossier…"));
    // The dialog starts in the last folder; only an accepted dialog switches tab and starts the
    // conversion with its folder, output and format.
    connect(convertFolder, &QAction::triggered, this, [this] {
        FolderDialog dialog(*this, preferences_.lastFolder());
        if (dialog.exec() != QDialog::Accepted) return;
        tabs_->setCurrentWidget(image_);
        image_->convertFolder(dialog.folder(), dialog.output(), dialog.format());
    });
    printAction_ = file->addAction(themed("document-print", QStyle::SP_FileDialogDetailedView),
                                   QStringLiteral("&Imprimer…"));
    printAction_->setShortcut(QKeySequence::Print);
    connect(printAction_, &QAction::triggered, this, [this] {
        if (Tab* t = currentTab(); t && t->canPrint()) t->print();
    });
    QAction* font = file->addAction(QStringLiteral("&Police d'impression…"));
    connect(font, &QAction::triggered, this, &MainWindow::choosePrintFont);
    file->addSeparator();
    QAction* quit = file->addAction(themed("application-exit", QStyle::SP_DialogCloseButton),
                                    QStringLiteral("&Quitter"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("É&dition"));
    // Undo and redo go back and forth between the settings of « Image →
    // texte », a step for each change.
    QAction* undo = image_->undoStack()->createUndoAction(this, QStringLiteral("&Annuler"));
    undo->setIcon(themed("edit-undo", QStyle::SP_ArrowBack));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    edit->addAction(undo);
    QAction* redo = image_->undoStack()->createRedoAction(this, QStringLiteral("&Refaire"));
    redo->setIcon(themed("edit-redo", QStyle::SP_ArrowForward));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(redo);
    QAction* defaults = edit->addAction(QStringLiteral("Réglages par &défaut"));
    defaults->setToolTip(QStringLiteral("Remet les réglages de « Image → texte » à ceux d'origine "
                                        "(Ctrl+Z les rend)"));
    connect(defaults, &QAction::triggered, this, [this] {
        image_->resetSettings();
        tabs_->setCurrentWidget(image_);
    });
    edit->addSeparator();
    copyAction_ = edit->addAction(themed("edit-copy", QStyle::SP_FileDialogContentsView),
                                  QStringLiteral("&Copier le résultat"));
    copyAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copyAction_->setToolTip(QStringLiteral("Copie tout le texte (ou l'image) dans le "
                                           "presse-papiers (Ctrl+Maj+C)"));
    connect(copyAction_, &QAction::triggered, this, [this] {
        if (Tab* t = currentTab(); t && t->canCopy()) t->copy();
    });
    QAction* useText = edit->addAction(QStringLiteral("&Peindre le texte de l'aperçu"));
    useText->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(useText, &QAction::triggered, this, [this] {
        if (render_->takeTextOf(*image_)) tabs_->setCurrentWidget(render_);
    });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&Affichage"));
    QAction* zoomIn =
        view->addAction(themed("zoom-in", QStyle::SP_ArrowUp), QStringLiteral("Zoom &avant"));
    // Ctrl+= too, for keyboards where + needs Shift.
    zoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(zoomIn, &QAction::triggered, this, [this] {
        if (Tab* t = currentTab()) t->zoom(1);
    });
    QAction* zoomOut =
        view->addAction(themed("zoom-out", QStyle::SP_ArrowDown), QStringLiteral("Zoom a&rrière"));
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    connect(zoomOut, &QAction::triggered, this, [this] {
        if (Tab* t = currentTab()) t->zoom(-1);
    });
    QAction* zoomReset = view->addAction(QStringLiteral("Taille &normale"));
    zoomReset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(zoomReset, &QAction::triggered, this, [this] {
        if (Tab* t = currentTab()) t->zoom(0);
    });
    view->addSeparator();
    // One shortcut per tab in tab order: index 0 gets Ctrl+1, index 3 Ctrl+4.
    for (int i = 0; i < tabs_->count(); ++i) {
        QAction* go = view->addAction(tabs_->tabText(i));
        go->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
        connect(go, &QAction::triggered, this, [this, i] { tabs_->setCurrentIndex(i); });
    }

    QToolBar* bar = addToolBar(QStringLiteral("Outils"));
    bar->setObjectName(QStringLiteral("outils"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(open);
    bar->addAction(saveAction_);
    bar->addAction(copyAction_);
    bar->addAction(printAction_);
    bar->addSeparator();
    bar->addAction(zoomOut);
    bar->addAction(zoomIn);
    view->addSeparator();
    QAction* showBar = bar->toggleViewAction();
    showBar->setText(QStringLiteral("&Barre d'outils"));
    view->addAction(showBar);

    QMenu* help = menuBar()->addMenu(QStringLiteral("A&ide"));
    QAction* manual = help->addAction(themed("help-contents", QStyle::SP_DialogHelpButton),
                                      QStringLiteral("&Aide de Glyphwright"));
    manual->setShortcut(QKeySequence::HelpContents);
    connect(manual, &QAction::triggered, this, [this] {
        // Beside the program, or where a package puts it.
        const QString page = QString::fromStdString(findProductFile("aide/index.html"));
        if (page.isEmpty())
            showStatus(QStringLiteral("L'aide n'est pas installée (aide/index.html à côté du "
                                      "programme ou dans %1).")
                           .arg(QString::fromStdString(productDataFolders().back())));
        else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
            showStatus(QStringLiteral("L'aide ne s'ouvre pas : %1").arg(page));
    });
    QAction* about = help->addAction(themed("help-about", QStyle::SP_MessageBoxInformation),
                                     QStringLiteral("À &propos de Glyphwright…"));
    connect(about, &QAction::triggered, this, [this] {
        // The About box comes from the engine; a non-zero error number from the call is shown as
        // an error.
        EngineObject app(api(), "GLW.Application");
        glw_error err{};
        api().glw_Application_About(app.get(), &err);
        if (err.number) showError(err.number, QString::fromUtf8(err.description));
    });
    QAction* aboutQt = help->addAction(QStringLiteral("À propos de &Qt…"));
    connect(aboutQt, &QAction::triggered, qApp, &QApplication::aboutQt);
}

Tab* MainWindow::currentTab() const {
    // Null when the current widget is not a Tab; each caller checks for it.
    return qobject_cast<Tab*>(tabs_->currentWidget());
}

void MainWindow::updateActions() {
    Tab* t = currentTab();
    saveAction_->setEnabled(t && t->canSave());
    copyAction_->setEnabled(t && t->canCopy());
    printAction_->setEnabled(t && t->canPrint());
    // The exports follow the image tab's text, not the current tab, since each of them switches to
    // that tab itself.
    for (QAction* a : {exportAction_, exportColourAction_, exportPngAction_})
        a->setEnabled(image_->hasText());
}

// Rebuilt from scratch at each change; actions are numbered from 1 for their mnemonic and show
// only the file name, the full path being in the tips.
void MainWindow::updateRecentMenu() {
    recentMenu_->clear();
    const QStringList files = preferences_.recentFiles();
    for (int i = 0; i < files.size(); ++i) {
        QAction* a = recentMenu_->addAction(
            QStringLiteral("&%1  %2").arg(i + 1).arg(QFileInfo(files[i]).fileName()));
        a->setToolTip(files[i]);
        a->setStatusTip(files[i]);
        // Captured by value, so each action keeps its own path whatever the list becomes.
        const QString path = files[i];
        connect(a, &QAction::triggered, this, [this, path] { openFile(path); });
    }
    if (files.isEmpty())
        recentMenu_->addAction(QStringLiteral("(aucun)"))->setEnabled(false);
    else {
        recentMenu_->addSeparator();
        connect(recentMenu_->addAction(QStringLiteral("&Effacer la liste")), &QAction::triggered,
                this, [this] {
                    // Removes the entries one by one from the list read when the loop starts, then
                    // rebuilds the menu to show « (aucun) ».
                    for (const QString& f : preferences_.recentFiles())
                        preferences_.removeRecentFile(f);
                    updateRecentMenu();
                });
    }
}

// The absolute path goes to the list, and its folder becomes where the next file dialog opens.
void MainWindow::rememberFile(const QString& path) {
    const QFileInfo info(path);
    preferences_.addRecentFile(info.absoluteFilePath());
    preferences_.setLastFolder(info.absolutePath());
    updateRecentMenu();
}

// input, when not empty, is the file the bytes came from: refuseSameFile is asked about it before
// anything is written. Either failure, as a BasicError, is reported in the status and in an error
// box, and returns false without touching the recent list.
bool MainWindow::saveDocument(const QString& path, std::string_view bytes, const QString& saved,
                              const QString& notSaved, const QString& input) {
    try {
        if (!input.isEmpty()) refuseSameFile(input.toStdString(), path.toStdString());
        saveBytes(path.toStdString(), bytes);
    } catch (const BasicError& e) {
        showStatus(QStringLiteral("%1 : %2").arg(notSaved, QString::fromUtf8(e.what())));
        showError(e.number(), QString::fromUtf8(e.what()));
        return false;
    }
    rememberFile(path);
    // E.g. « Enregistré : /a/b.txt (1234 octets) » for saved « Enregistré ».
    showStatus(QStringLiteral("%1 : %2 (%3 octets)").arg(saved, path).arg(bytes.size()));
    return true;
}

namespace {

// The videos the video module reads, by their usual suffixes.
bool isVideoSuffix(const QString& suffix) {
    static const QStringList videos = {"avi", "mp4",  "m4v", "mkv", "webm", "mov",
                                       "mpg", "mpeg", "ogv", "wmv", "flv",  "ts"};
    // The caller lowercases the suffix first, so « CLIP.MKV » matches « mkv ».
    return videos.contains(suffix);
}

} // namespace

bool MainWindow::openFile(const QString& path) {
    const QFileInfo info(path);
    // A missing path or a folder is reported and, if the recent list held it, removed from there;
    // entries are stored absolute, hence the absolute path in the test.
    if (!info.exists() || info.isDir()) {
        const QString text = info.isDir()
                                 ? QStringLiteral("C'est un dossier, pas un fichier : %1").arg(path)
                                 : QStringLiteral("Fichier introuvable : %1").arg(path);
        showStatus(text);
        showMessage(kIconExclamation, kButtonsOk, "Glyphwright", text.toStdString());
        if (preferences_.recentFiles().contains(info.absoluteFilePath())) {
            preferences_.removeRecentFile(info.absoluteFilePath());
            updateRecentMenu();
        }
        return false;
    }
    // Routing by lowercase suffix: .txt to Texte → image, video suffixes and .glwcfg to Vidéo, and
    // anything else is tried as a picture, e.g. « Photo.JPG » goes to the image tab. A tab becomes
    // current only if it opened the file.
    const QString suffix = info.suffix().toLower();
    bool opened;
    if (suffix == QLatin1String("txt")) {
        opened = render_->openText(info.absoluteFilePath());
        if (opened) tabs_->setCurrentWidget(render_);
    } else if (isVideoSuffix(suffix)) {
        opened = video_->openVideo(info.absoluteFilePath());
        if (opened) tabs_->setCurrentWidget(video_);
    } else if (suffix == QLatin1String("glwcfg")) {
        opened = video_->openPreset(info.absoluteFilePath());
        if (opened) tabs_->setCurrentWidget(video_);
    } else {
        opened = image_->openPicture(info.absoluteFilePath());
        if (opened) tabs_->setCurrentWidget(image_);
    }
    if (opened) {
        rememberFile(path);
        setWindowTitle(QStringLiteral("%1 — Glyphwright").arg(info.fileName()));
    }
    return opened;
}

void MainWindow::showStatus(const QString& text) {
    status_->setText(text);
}
QString MainWindow::statusText() const {
    return status_->text();
}

int MainWindow::beginJob(const QString& label, std::function<void()> cancel) {
    // Ids only grow, so the newest job is always the last key of jobs_, which is what the cancel
    // button and the bar use.
    const int id = nextJob_++;
    Job job;
    job.label = label;
    job.cancel = std::move(cancel);
    jobs_[id] = std::move(job);
    // With neither the bar visible nor the delay pending, the delay starts; otherwise the display
    // is refreshed, which shows the new job at once if the bar is up.
    if (!showProgressLater_->isActive() && !progress_->isVisible())
        showProgressLater_->start(kProgressDelayMs);
    else
        updateJobDisplay();
    return id;
}

void MainWindow::jobProgress(int id, double done, double total, const QString& detail) {
    auto it = jobs_.find(id);
    // Progress for an ended job is ignored: updates posted from a worker can arrive after endJob.
    if (it == jobs_.end()) return;
    it->second.done = done;
    it->second.total = total;
    it->second.detail = detail;
    // A hidden bar or an older job only stores the values; they are drawn when that job becomes
    // the one shown.
    if (progress_->isVisible() && id == jobs_.rbegin()->first) updateJobDisplay();
}

void MainWindow::endJob(int id) {
    // Erasing an unknown id does nothing; the display falls back to the next newest job or hides.
    jobs_.erase(id);
    updateJobDisplay();
}

void MainWindow::updateJobDisplay() {
    if (jobs_.empty()) {
        showProgressLater_->stop();
        progress_->hide();
        cancel_->hide();
        return;
    }
    // While the delay runs nothing is drawn; the timeout calls back here.
    if (showProgressLater_->isActive()) return;
    const Job& job = jobs_.rbegin()->second;
    if (job.total > 0) {
        progress_->setRange(0, 1000);
        // Thousandths capped at full, e.g. done 3 of total 8 gives 375, and done 9 of 8 gives
        // 1000.
        progress_->setValue(int(std::min(1.0, job.done / job.total) * 1000));
    } else {
        // A range of 0 to 0 makes the bar a busy indicator for an unknown total.
        progress_->setRange(0, 0);
    }
    // %p is the toolkit's percentage; a detail, when given, replaces it.
    progress_->setFormat(job.detail.isEmpty() ? job.label + QStringLiteral(" %p %")
                                              : job.label + QStringLiteral(" : ") + job.detail);
    progress_->show();
    // The cancel button appears only for a job that brought a cancel function.
    cancel_->setVisible(bool(job.cancel));
}

void MainWindow::showMessages(const std::vector<EngineMessage>& messages) {
    for (const auto& m : messages)
        showMessage(m.icon, kButtonsOk, m.title, m.text);
}

void MainWindow::showError(int number, const QString& description) {
    showErrorBox(number, description.toStdString());
}

bool MainWindow::printText(const std::string& bytes1252) {
    // Without a printer the preview could only say so and close: the window
    // says it, with what to do, and starts nothing.
    const bool printer =
        printerCheck_ ? printerCheck_() : !QPrinterInfo::availablePrinterNames().isEmpty();
    if (!printer) {
        const QString text = QStringLiteral(
            "Aucune imprimante n'est installée : l'aperçu avant impression ne s'ouvre pas. "
            "Ajoutez une imprimante (dans les paramètres d'impression du bureau, ou avec CUPS "
            "à l'adresse http://localhost:631 ou « lpadmin »), puis imprimez de nouveau.");
        showStatus(QStringLiteral("Impression impossible : aucune imprimante n'est installée "
                                  "(ajoutez-en une, par exemple avec CUPS)."));
        showMessage(kIconExclamation, kButtonsOk, "Glyphwright", text.toStdString());
        return false;
    }
    std::string header;
    try {
        // The header carries the chosen print font and size in front of the text.
        header = printJobHeader(preferences_.printFont().toStdString(), preferences_.printSize());
    } catch (const BasicError&) {
        // A font name folion cannot read in a header: its default font.
        header.clear();
    }
    std::string why;
    // printProgram_ is passed to startPrintPreview; a pid of 0 is its failure, with the reason in
    // why.
    const pid_t pid = startPrintPreview(header + bytes1252, &why, printProgram_.toStdString());
    if (pid == 0) {
        const QString text = QStringLiteral("Impossible d'ouvrir l'aperçu avant impression : %1")
                                 .arg(QString::fromStdString(why));
        showStatus(text);
        showMessage(kIconCritical, kButtonsOk, "Glyphwright", text.toStdString());
        return false;
    }
    showStatus(QStringLiteral("Aperçu avant impression ouvert (%1, %2 points).")
                   .arg(preferences_.printFont())
                   .arg(preferences_.printSize()));
    return true;
}

// The chosen font and size are tried in a print header before being stored, so a refused name
// leaves the preferences as they were.
void MainWindow::choosePrintFont() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Police d'impression"));
    auto* fontBox = new QFontComboBox(&dialog);
    fontBox->setFontFilters(QFontComboBox::MonospacedFonts);
    fontBox->setEditable(true);
    fontBox->setCurrentText(preferences_.printFont());
    auto* size = new QDoubleSpinBox(&dialog);
    // 1 to 72 points by half points, one decimal shown.
    size->setRange(1, 72);
    size->setDecimals(1);
    size->setSingleStep(0.5);
    size->setSuffix(QStringLiteral(" points"));
    size->setValue(preferences_.printSize());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Police :"), fontBox);
    form->addRow(QStringLiteral("Taille :"), size);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    // Trimmed so stray spaces typed in the editable box do not reach the header or the
    // preferences.
    const QString name = fontBox->currentText().trimmed();
    try {
        printJobHeader(name.toStdString(), size->value());
    } catch (const BasicError& e) {
        showMessage(kIconExclamation, kButtonsOk, "Glyphwright",
                    std::string("Police refusée : ") + e.what());
        return;
    }
    preferences_.setPrintFont(name);
    preferences_.setPrintSize(size->value());
    showStatus(QStringLiteral("Police d'impression : %1, %2 points.").arg(name).arg(size->value()));
}

QString MainWindow::askOpenPath(const QString& title, const QString& filter) {
    // Starts in the last folder; an empty string means the dialog was cancelled.
    return QFileDialog::getOpenFileName(this, title, preferences_.lastFolder(), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString MainWindow::askSavePath(const QString& title, const QString& filter,
                                const QString& suggested) {
    // E.g. last folder /home/u/art and suggested « chat.txt » give /home/u/art/chat.txt.
    const QString start = preferences_.lastFolder() + QLatin1Char('/') + suggested;
    // The folder is remembered once something is saved there
    // (rememberFile), not when it is merely chosen.
    return QFileDialog::getSaveFileName(this, title, start, filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString MainWindow::askFolder(const QString& title) {
    const QString folder = QFileDialog::getExistingDirectory(this, title, preferences_.lastFolder(),
                                                             QFileDialog::ShowDirsOnly |
                                                                 QFileDialog::DontUseNativeDialog);
    // Unlike askSavePath, a chosen folder is remembered at once, even if nothing is then written
    // there.
    if (!folder.isEmpty()) preferences_.setLastFolder(folder);
    return folder;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Every job is asked to stop; each tab's worker waits for its job as the
    // window goes, and what a job had begun to write is removed.
    for (Tab* tab : {static_cast<Tab*>(image_), static_cast<Tab*>(render_),
                     static_cast<Tab*>(banner_), static_cast<Tab*>(video_)})
        tab->stopAll();
    // Geometry is saved at close; the constructor restores it next time.
    preferences_.setGeometry(saveGeometry());
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag carrying URLs is accepted here; what they point to is checked only on drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    // Only the first local file of a drop is opened, the rest ignored; with no local file the drop
    // is not accepted.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            openFile(url.toLocalFile());
            event->acceptProposedAction();
            return;
        }
}

} // namespace glw::app
