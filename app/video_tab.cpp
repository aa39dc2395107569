/*
 * Builds the video page: BMP images to AVI, video to BMP images, and ASCII-art video with a list
 * of presets and a one-frame preview. Each long conversion goes through launch, which allows one
 * job at a time. The work runs on worker_, progress is sent to the window's job display, and the
 * outcome comes back on this tab's thread. stop_ is a shared flag that the window's cancel and
 * this tab's destruction set, and the work reads it at each progress step. closing_ tells a
 * stopped extraction to leave its staged frames to a separate rm process. Previews run through
 * previews_; a timer delays them while a name is being typed.
 */
#include "video_tab.h"

#include "engine.h"
#include "main_window.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/paths.h"
#include "glw/process.h"
#include "glw/video_preset.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace glw::app {

namespace {

// The preview's room beside the form: 16:9, within the 1024 x 600 window.
constexpr int kPreviewWidth = 224, kPreviewHeight = 126;
// Shown in the preview while no source video is chosen, and again whenever the source field is
// emptied.
const QString kNoSource =
    QStringLiteral("Aperçu : choisissez une vidéo source, une de ses images s'affichera ici, "
                   "dessinée avec le réglage.");

// The window is closing and waits for the job: the frames staged by a
// stopped extraction (hundreds of them, seconds of deletions) are removed by
// a process of their own, which outlives the window; rm -r removes a link it
// meets, never what it names. When rm cannot start, the folder is removed
// here as usual.
void removeAfterQuit(QTemporaryDir& staging) {
    // Only when rm has started does the QTemporaryDir give up its own removal; otherwise its
    // destructor deletes the folder on this thread.
    if (startProcess("/bin/rm", {"-r", "-f", "--", staging.path().toStdString()}, nullptr,
                     StandardStreams::Null))
        staging.setAutoRemove(false);
}

// A line field with a "…" button that asks for a path.
QWidget* pathRow(QWidget* parent, QLineEdit* field, std::function<QString()> ask) {
    // The field takes the spare width and the button sits at its right. ask is called at each
    // click; an empty answer, such as a cancelled dialog, leaves the field as it was.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browse = new QToolButton(row);
    browse->setText(QStringLiteral("…"));
    browse->setToolTip(QStringLiteral("Parcourir"));
    QObject::connect(browse, &QToolButton::clicked, row, [field, ask] {
        const QString path = ask();
        if (!path.isEmpty()) field->setText(path);
    });
    layout->addWidget(field, 1);
    layout->addWidget(browse);
    return row;
}

struct PresetInfo {
    QString name;
    QString description;
};

// The name and description of a .glwcfg preset; the whole file is read and
// checked, so a broken preset is refused when it is opened. Throws BasicError
// naming the file and what is wrong.
PresetInfo readPresetInfo(const QString& path) {
    // readVideoPreset reads the whole file and throws on a broken one. A preset without a name
    // takes the file name's complete base name, for example "Nuit.v2.glwcfg" gives "Nuit.v2".
    const VideoPreset preset = readVideoPreset(path.toStdString());
    PresetInfo info;
    info.name = QString::fromStdString(preset.nom);
    if (info.name.isEmpty()) info.name = QFileInfo(path).completeBaseName();
    info.description = QString::fromStdString(preset.description);
    return info;
}

} // namespace

VideoTab::VideoTab(MainWindow& window) : Tab(window) {
    // Each helper returns a closure that calls the window's dialog only when its button is
    // clicked; the title, filter and name are captured by value because the closure outlives the
    // constructor.
    auto askFile = [this](const QString& title, const QString& filter) {
        return [this, title, filter] { return window_.askOpenPath(title, filter); };
    };
    auto askSave = [this](const QString& title, const QString& filter, const QString& name) {
        return [this, title, filter, name] { return window_.askSavePath(title, filter, name); };
    };
    const QString aviFilter = QStringLiteral("Vidéos AVI (*.avi);;Tous les fichiers (*)");
    // AVI -> BMP and the ASCII-art video read any video the module reads.
    const QString videoFilter = QStringLiteral("Vidéos (*.avi *.mp4 *.mkv *.mov *.webm);;"
                                               "Tous les fichiers (*)");

    moduleNotice_ = new QLabel(this);
    moduleNotice_->setWordWrap(true);
    moduleNotice_->hide();

    bmpGroup_ = new QGroupBox(QStringLiteral("Images BMP → vidéo AVI"), this);
    firstBitmap_ = new QLineEdit(bmpGroup_);
    firstBitmap_->setPlaceholderText(QStringLiteral("une image du dossier : toutes ses images BMP, "
                                                    "dans l'ordre des noms"));
    // The frame rate ranges from 1 to 50 images per second and starts at 24; the maximum width
    // keeps the box just wider than its contents.
    fps_ = new QSpinBox(bmpGroup_);
    fps_->setRange(1, 50);
    fps_->setValue(24);
    fps_->setSuffix(QStringLiteral(" images/s"));
    fps_->setMaximumWidth(fps_->sizeHint().width() + 24);
    aviOut_ = new QLineEdit(bmpGroup_);
    toAvi_ = new QPushButton(QStringLiteral("Créer la vidéo…"), bmpGroup_);
    toAvi_->setToolTip(QStringLiteral("Choisissez la compression, puis la vidéo est écrite"));
    auto* bmpForm = new QFormLayout(bmpGroup_);
    bmpForm->addRow(QStringLiteral("Première image :"),
                    pathRow(bmpGroup_, firstBitmap_,
                            askFile(QStringLiteral("Une image BMP du dossier"),
                                    QStringLiteral("Images BMP (*.bmp)"))));
    bmpForm->addRow(QStringLiteral("Cadence :"), fps_);
    bmpForm->addRow(
        QStringLiteral("Vidéo à créer :"),
        pathRow(bmpGroup_, aviOut_,
                askSave(QStringLiteral("Vidéo à créer"), aviFilter, QStringLiteral("video.avi"))));
    bmpForm->addRow(QString(), toAvi_);

    aviGroup_ = new QGroupBox(QStringLiteral("Vidéo → images BMP"), this);
    aviIn_ = new QLineEdit(aviGroup_);
    bmpFolder_ = new QLineEdit(aviGroup_);
    bmpFolder_->setPlaceholderText(QStringLiteral("00000000.bmp, 00000001.bmp… y sont écrites"));
    toBmp_ = new QPushButton(QStringLiteral("Extraire les images"), aviGroup_);
    auto* aviForm = new QFormLayout(aviGroup_);
    aviForm->addRow(QStringLiteral("Vidéo :"),
                    pathRow(aviGroup_, aviIn_, askFile(QStringLiteral("Vidéo"), videoFilter)));
    aviForm->addRow(QStringLiteral("Dossier des images :"), pathRow(aviGroup_, bmpFolder_, [this] {
                        return window_.askFolder(QStringLiteral("Dossier des images"));
                    }));
    aviForm->addRow(QString(), toBmp_);

    asciiGroup_ = new QGroupBox(QStringLiteral("Vidéo ASCII-art"), this);
    asciiIn_ = new QLineEdit(asciiGroup_);
    preset_ = new QComboBox(asciiGroup_);
    auto* openPresetButton = new QPushButton(QStringLiteral("Ouvrir un réglage…"), asciiGroup_);
    // The file is added to the window's recent files only when the preset opened without error.
    connect(openPresetButton, &QPushButton::clicked, this, [this] {
        const QString path = window_.askOpenPath(QStringLiteral("Ouvrir un réglage vidéo"),
                                                 QStringLiteral("Réglages vidéo (*.glwcfg)"));
        if (!path.isEmpty() && openPreset(path)) window_.rememberFile(path);
    });
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(preset_, 1);
    presetRow->addWidget(openPresetButton);
    presetInfo_ = new QLabel(asciiGroup_);
    presetInfo_->setWordWrap(true);
    asciiOut_ = new QLineEdit(asciiGroup_);
    toAscii_ = new QPushButton(QStringLiteral("Créer la vidéo ASCII-art"), asciiGroup_);
    // One frame of the result, drawn with the chosen preset, beside the
    // form: the look before the long work.
    preview_ = new QLabel(asciiGroup_);
    // A fixed size, so every preview picture is scaled into the same 224 × 126 room.
    preview_->setFixedSize(kPreviewWidth, kPreviewHeight);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setWordWrap(true);
    preview_->setFrameShape(QFrame::StyledPanel);
    auto* asciiForm = new QFormLayout;
    auto* asciiRow = new QHBoxLayout(asciiGroup_);
    asciiRow->addLayout(asciiForm, 1);
    asciiRow->addWidget(preview_, 0, Qt::AlignTop);
    asciiForm->addRow(
        QStringLiteral("Vidéo source :"),
        pathRow(asciiGroup_, asciiIn_, askFile(QStringLiteral("Vidéo source"), videoFilter)));
    asciiForm->addRow(QStringLiteral("Réglage :"), presetRow);
    asciiForm->addRow(QString(), presetInfo_);
    asciiForm->addRow(QStringLiteral("Vidéo à créer :"),
                      pathRow(asciiGroup_, asciiOut_,
                              askSave(QStringLiteral("Vidéo ASCII-art à créer"),
                                      QStringLiteral("Vidéos AVI (*.avi);;"
                                                     "Vidéos MP4 (*.mp4);;"
                                                     "Vidéos MKV (*.mkv);;"
                                                     "Vidéos WebM, en VP9 (*.webm);;"
                                                     "Tous les fichiers (*)"),
                                      QStringLiteral("ascii.avi"))));
    asciiForm->addRow(QString(), toAscii_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(moduleNotice_);
    layout->addWidget(bmpGroup_);
    layout->addWidget(aviGroup_);
    layout->addWidget(asciiGroup_);
    layout->addStretch(1);

    connect(toAvi_, &QPushButton::clicked, this, &VideoTab::startBmpToAvi);
    connect(toBmp_, &QPushButton::clicked, this, &VideoTab::startAviToBmp);
    connect(toAscii_, &QPushButton::clicked, this, &VideoTab::startAsciiVideo);
    // On a new preset choice, the info label shows that item's tooltip (description and path) and
    // the preview is drawn again with it.
    connect(preset_, &QComboBox::currentIndexChanged, this, [this] {
        presetInfo_->setText(preset_->currentData(Qt::ToolTipRole).toString());
        requestPreview();
    });
    // A name typed key by key is drawn once it rests.
    previewDelay_ = new QTimer(this);
    // Each keystroke restarts this single-shot timer, so the preview starts 400 ms after the last
    // change; requestPreview stops it, so a preview started by other means is not followed by a
    // second one.
    previewDelay_->setSingleShot(true);
    previewDelay_->setInterval(400);
    connect(previewDelay_, &QTimer::timeout, this, &VideoTab::requestPreview);
    connect(asciiIn_, &QLineEdit::textChanged, this, [this] { previewDelay_->start(); });
    // The preview runner takes the window, an identifier and the labels for running and cancelled
    // previews; requestPreview starts runs on it, and drop discards a pending result.
    previews_ = std::make_unique<LatestRun>(window, QStringLiteral("apercu-video"),
                                            QStringLiteral("Aperçu de la vidéo ASCII-art"),
                                            QStringLiteral("Aperçu de la vidéo annulé."));
    // Sets the initial text before any preset is added and before the worker exists.
    showNoPreview(kNoSource);

    // The presets of the installation: beside the program, then in the
    // data folders a package installs them to; a name found twice is the
    // first one's.
    QStringList names;
    // Folders are searched in productDataFolders order. A file name found twice keeps its first
    // copy: a Defaut.glwcfg beside the program hides one in /usr/share/glyphwright/video_cfg.
    for (const std::string& folder : productDataFolders()) {
        const QDir installed(QString::fromStdString(folder) + QStringLiteral("video_cfg"));
        for (const QFileInfo& f :
             installed.entryInfoList({QStringLiteral("*.glwcfg")}, QDir::Files, QDir::Name)) {
            // The name is recorded before the file is read, so a broken first copy also hides
            // later copies of the same name.
            if (names.contains(f.fileName())) continue;
            names << f.fileName();
            try {
                addPreset(f.absoluteFilePath(), false);
            } catch (const BasicError& e) {
                // A broken preset of the installation is left out of the list.
                presetInfo_->setText(QString::fromUtf8(e.what()));
            }
        }
    }
    // The worker is created last; launch posts every conversion to it.
    worker_ = std::make_unique<Worker>(QStringLiteral("video"));
}

VideoTab::~VideoTab() {
    stopAll();
}

void VideoTab::stopAll() {
    // closing_ makes a stopped extraction hand its staging folder to rm; stop_ makes the running
    // job's progress callback return true; running previews are stopped as well.
    closing_->store(true);
    stop_->store(true);
    if (previews_) previews_->stopAll();
}

void VideoTab::showNoPreview(const QString& why) {
    // A null previewImage_ is what makes the next requestPreview show its waiting text.
    previewImage_ = QImage();
    preview_->clear();
    preview_->setText(why);
    preview_->setToolTip(why);
}

void VideoTab::requestPreview() {
    previewDelay_->stop();
    const QString video = asciiIn_->text().trimmed();
    // Covers an empty field and a path that is not a regular file: the pending result is dropped
    // and the reason is shown in place of a picture.
    if (video.isEmpty() || !QFileInfo(video).isFile()) {
        // Nothing to draw: an older run's picture never comes back.
        previews_->drop();
        showNoPreview(video.isEmpty() ? kNoSource
                                      : QStringLiteral("Vidéo introuvable : %1").arg(video));
        return;
    }
    // Everything the run needs is copied out of the widgets here; the run itself uses only these
    // copies and its control.
    const EngineApi* api = &window_.api();
    const std::string source = video.toStdString();
    const std::string preset = preset_->currentData().toString().toStdString();
    // With no presets the list has no current data, so preset is an empty string and the tooltip
    // names the default.
    const QString presetName =
        preset_->count() ? preset_->currentText() : QStringLiteral("réglage par défaut");
    // A picture already shown stays in place while the new one is drawn; the waiting text appears
    // only when none is shown.
    if (previewImage_.isNull()) preview_->setText(QStringLiteral("Aperçu en cours…"));
    previews_->start([this, api, source, preset,
                      presetName](const LatestRun::Control& control) -> std::function<void()> {
        std::string why;
        // The frame at a third of the clip: past its opening titles, as the
        // clip mostly looks.
        QImage image = asciiVideoFrame(
            *api, source, preset, 1.0 / 3, [&control] { return control.stopped(); }, &why);
        // The run number goes out with previewShown, so listeners can match a shown picture to the
        // run that made it.
        const int run = control.run();
        return [this, run, image = std::move(image), why, presetName] {
            // A null frame shows the engine's reason, or "interrompu" when the engine gave none,
            // for example after a stop.
            if (image.isNull()) {
                showNoPreview(QStringLiteral("Pas d'aperçu : %1")
                                  .arg(why.empty() ? QStringLiteral("interrompu")
                                                   : QString::fromStdString(why)));
            } else {
                previewImage_ = image;
                // Scaled to fit the label while keeping its proportions: a 640 × 360 frame becomes
                // 224 × 126, and a 400 × 400 frame becomes 126 × 126.
                preview_->setPixmap(QPixmap::fromImage(image).scaled(
                    preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
                preview_->setToolTip(QStringLiteral("Une image au tiers de la vidéo, dessinée "
                                                    "avec « %1 » (%2 × %3 pixels)")
                                         .arg(presetName)
                                         .arg(image.width())
                                         .arg(image.height()));
            }
            emit previewShown(run);
        };
    });
}

void VideoTab::checkVideoModule() {
    // The check runs only once, whatever its result.
    if (moduleChecked_) return;
    moduleChecked_ = true;
    // A non-null codec list means the video module loaded; the string is released through the
    // engine's own glw_FreeString.
    char* codecs = window_.api().glw_VideoCodecs();
    if (codecs) {
        window_.api().glw_FreeString(codecs);
        return;
    }
    const QString text = QStringLiteral(
        "Le module vidéo du moteur (libglwvideo.so, à côté de libglw.so ou dans son dossier "
        "glyphwright) est absent ou ne peut "
        "pas être chargé : les conversions vidéo sont indisponibles. Réinstallez Glyphwright.");
    moduleNotice_->setText(text);
    moduleNotice_->show();
    // All three groups are disabled, and the notice, the status bar and a message box each give
    // the same text.
    for (QGroupBox* g : {bmpGroup_, aviGroup_, asciiGroup_})
        g->setEnabled(false);
    window_.showStatus(text);
    showMessage(kIconExclamation, kButtonsOk, "Glyphwright", text.toStdString());
}

// readPresetInfo throws before the list changes, so a broken preset adds no item.
void VideoTab::addPreset(const QString& path, bool select) {
    PresetInfo info = readPresetInfo(path);
    // A path already listed only gets its tooltip refreshed, so opening the same preset twice adds
    // no duplicate.
    int index = preset_->findData(path);
    if (index < 0) {
        preset_->addItem(info.name, path);
        index = preset_->count() - 1;
    }
    preset_->setItemData(
        index, info.description.isEmpty() ? path : info.description + QStringLiteral("\n") + path,
        Qt::ToolTipRole);
    // The preset becomes current when asked, or when it is the only one, so the list never stays
    // with nothing selected once it holds a preset.
    if (select || preset_->count() == 1) {
        preset_->setCurrentIndex(index);
        presetInfo_->setText(preset_->itemData(index, Qt::ToolTipRole).toString());
    }
}

bool VideoTab::openPreset(const QString& path) {
    try {
        // The absolute path lets a preset opened by a relative path match its earlier item in
        // findData.
        addPreset(QFileInfo(path).absoluteFilePath(), true);
    } catch (const BasicError& e) {
        window_.showStatus(QString::fromUtf8(e.what()));
        window_.showError(e.number(), QString::fromUtf8(e.what()));
        return false;
    }
    window_.showStatus(QStringLiteral("Réglage vidéo : %1").arg(preset_->currentText()));
    return true;
}

bool VideoTab::openVideo(const QString& path) {
    // Both source fields are filled, so the user can either extract or convert. Calling
    // requestPreview here stops the delay timer that the two setText calls started and draws at
    // once.
    aviIn_->setText(path);
    asciiIn_->setText(path);
    requestPreview();
    window_.showStatus(QStringLiteral("Vidéo choisie : %1 (Extraire les images ou Créer la vidéo "
                                      "ASCII-art)")
                           .arg(QFileInfo(path).fileName()));
    return true;
}

void VideoTab::setRunning(bool running) {
    // Only the three start buttons are disabled; the fields stay editable during a job.
    toAvi_->setEnabled(!running);
    toBmp_->setEnabled(!running);
    toAscii_->setEnabled(!running);
}

void VideoTab::launch(const QString& label, const QString& unit,
                      std::function<Outcome(const ProgressFn&)> work,
                      std::function<QString(const Outcome&)> done) {
    // A click while a job runs is ignored; job_ returns to 0 only once the outcome has come back.
    if (job_) return;
    stop_->store(false);
    // The cancel action holds its own copy of the shared flag, so it stays valid even if the tab
    // goes away.
    job_ = window_.beginJob(label, [stop = stop_] { stop->store(true); });
    setRunning(true);
    window_.showStatus(label + QStringLiteral("…"));
    // These copies let the posted work run without reading the tab's members; hook_ is copied as
    // it stands when the job starts.
    auto stop = stop_;
    MainWindow* window = &window_;
    const int job = job_;
    auto hook = hook_;
    worker_->post([=, this] {
        // The progress callback returns the stop flag, and the work stops when it is true. Detail
        // examples: unit "%" with 42.7 gives "42 %"; 12 of 300 gives "12 / 300 images"; a total of
        // 0 gives "12 images".
        Outcome o = work([&](double doneCount, double total) {
            if (hook) hook();
            QString detail = unit == QLatin1String("%") ? QStringLiteral("%1 %").arg(int(doneCount))
                             : total > 0
                                 ? QStringLiteral("%1 / %2 %3").arg(doneCount).arg(total).arg(unit)
                                 : QStringLiteral("%1 %2").arg(doneCount).arg(unit);
            // The progress update runs on the window's thread, with the job id captured when the
            // job started.
            onThreadOf(window, [=] { window->jobProgress(job, doneCount, total, detail); });
            return stop->load();
        });
        // Back on the tab's thread, the job is ended and cleared and the buttons are enabled again
        // before the outcome is reported, so a listener of jobFinished can start the next job.
        onThreadOf(this, [this, o = std::move(o), done, label] {
            window_.endJob(job_);
            job_ = 0;
            setRunning(false);
            window_.showMessages(o.messages);
            if (o.ok) {
                window_.showStatus(done(o));
                emit jobFinished(true, {});
                return;
            }
            // The reason comes from problem(); otherwise from kept (for example a partial video);
            // otherwise it says whether the job was stopped or given up.
            QString why = QString::fromStdString(o.problem());
            // The error dialog appears only for a non-zero engine error number; the status line
            // appears in every case.
            if (o.err.number) window_.showError(o.err.number, QString::fromUtf8(o.err.description));
            if (why.isEmpty() && !o.kept.empty()) why = QString::fromStdString(o.kept);
            if (why.isEmpty())
                why = o.stopped ? QStringLiteral("annulé, rien n'a été écrit")
                                : QStringLiteral("abandonné, rien n'a été écrit");
            window_.showStatus(label + QStringLiteral(" : ") + why);
            emit jobFinished(false, why);
        });
    });
}

void VideoTab::startBmpToAvi() {
    const QString first = firstBitmap_->text().trimmed();
    const QString target = aviOut_->text().trimmed();
    // A missing first image is reported before a missing target.
    if (!QFileInfo(first).isFile() || target.isEmpty()) {
        const QString text = !QFileInfo(first).isFile()
                                 ? QStringLiteral("Image BMP introuvable : %1").arg(first)
                                 : QStringLiteral("Choisissez la vidéo à créer.");
        window_.showStatus(text);
        showMessage(kIconExclamation, kButtonsOk, "Glyphwright", text.toStdString());
        return;
    }
    const EngineApi* api = &window_.api();
    // The native id of the top-level window, narrowed to 32 bits, is passed to bmpToAvi.
    const int32_t owner = int32_t(window()->winId());
    const int fps = fps_->value();
    // The engine writes the video itself, under its real name: it refuses a
    // target that is one of the bitmaps, and replaces an older video only
    // once the new one is complete, keeping its links, owner and mode.
    const bool existed = QFileInfo::exists(target);
    launch(
        QStringLiteral("Vidéo AVI"), QStringLiteral("images"),
        [=, first = first.toStdString(),
         target = target.toStdString()](const ProgressFn& progress) {
            Outcome o = bmpToAvi(*api, owner, first, target, fps, progress);
            // Stopped on a new name, the video keeps the frames already joined.
            if (!o.ok && o.stopped && !existed && fileExists(target))
                o.kept = "annulé, la vidéo garde les images déjà jointes";
            return o;
        },
        [target](const Outcome&) { return QStringLiteral("Vidéo créée : %1").arg(target); });
}

void VideoTab::startAviToBmp() {
    const QString video = aviIn_->text().trimmed();
    const QString folder = bmpFolder_->text().trimmed();
    QString problem;
    if (!QFileInfo(video).isFile())
        problem = QStringLiteral("Vidéo introuvable : %1").arg(video);
    else if (!QFileInfo(folder).isDir())
        problem = QStringLiteral("Dossier introuvable : %1 (créez-le d'abord)").arg(folder);
    if (!problem.isEmpty()) {
        window_.showStatus(problem);
        showMessage(kIconExclamation, kButtonsOk, "Glyphwright", problem.toStdString());
        return;
    }
    const EngineApi* api = &window_.api();
    // Shared by the work, which counts each frame moved, and by the completion text, which reports
    // the total.
    auto count = std::make_shared<int>(0);
    const auto closing = closing_;
    launch(
        QStringLiteral("Extraction des images"), QStringLiteral("%"),
        [=](const ProgressFn& progress) {
            // The frames go to a private folder beside the others and join
            // them only when the whole video is done.
            QTemporaryDir staging(folder + QStringLiteral("/.glyphwright-XXXXXX"));
            if (!staging.isValid()) {
                Outcome o;
                o.messages.push_back(
                    {kIconCritical, errorTitle(kPermissionDenied),
                     "Impossible d'écrire dans le dossier « " + folder.toStdString() + " »."});
                return o;
            }
            Outcome o = aviToBmp(*api, video.toStdString(), staging.path().toStdString(), progress);
            // A stopped extraction during close leaves the removal to rm; in every other case,
            // returning destroys staging and removes the staged frames.
            if (!o.ok && closing->load()) removeAfterQuit(staging);
            if (!o.ok) return o;
            const QDir from(staging.path());
            // Frames are moved in name order; rename replaces a file of the same name in the
            // folder. At the first failure the job stops: frames already moved stay, and the rest
            // go with staging.
            for (const QString& name : from.entryList(QDir::Files, QDir::Name)) {
                const std::string src = from.filePath(name).toStdString();
                const std::string dst = (folder + QLatin1Char('/') + name).toStdString();
                if (std::rename(src.c_str(), dst.c_str()) != 0) {
                    o.ok = false;
                    o.messages.push_back({kIconCritical, errorTitle(kPathFileAccess),
                                          "Impossible de placer « " + dst + " »."});
                    return o;
                }
                ++*count;
            }
            return o;
        },
        [count, folder](const Outcome&) {
            return QStringLiteral("%1 images écrites dans %2").arg(*count).arg(folder);
        });
}

void VideoTab::startAsciiVideo() {
    const EngineApi* api = &window_.api();
    const QString video = asciiIn_->text().trimmed();
    const QString target = asciiOut_->text().trimmed();
    // Empty when the list has no presets; the empty path is passed to asciiVideo as it is.
    const QString preset = preset_->currentData().toString();
    QString problem;
    // A missing source is reported before a missing target.
    if (!QFileInfo(video).isFile())
        problem = QStringLiteral("Vidéo introuvable : %1").arg(video);
    else if (target.isEmpty())
        problem = QStringLiteral("Choisissez la vidéo à créer.");
    if (!problem.isEmpty()) {
        window_.showStatus(problem);
        showMessage(kIconExclamation, kButtonsOk, "Glyphwright", problem.toStdString());
        return;
    }
    launch(
        QStringLiteral("Vidéo ASCII-art"), QStringLiteral("images"),
        [=](const ProgressFn& progress) {
            return asciiVideo(*api, video.toStdString(), target.toStdString(), preset.toStdString(),
                              progress);
        },
        [target](const Outcome&) {
            return QStringLiteral("Vidéo ASCII-art créée : %1").arg(target);
        });
}

} // namespace glw::app
