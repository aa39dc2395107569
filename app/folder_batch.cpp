/*
 * Converts every picture of a folder into text, HTML or PNG files, spread over a pool of worker
 * threads, and reports back to the window. start() checks both folders, refuses names that would
 * collide and outputs that would replace an input, then posts a shared Run to the workers; each
 * worker takes the next picture index from an atomic counter until the list or a stop ends it.
 * Workers touch only the Run and post progress and the end to the FolderBatch's thread, where
 * every callback first checks that run_ is still that Run. The last worker to finish triggers
 * end(), which builds the report and clears run_. FolderDialog gathers the folders and the format.
 */
#include "folder_batch.h"

#include "main_window.h"

#include "glw/errors.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace glw::app {

namespace {

// The pictures the engine reads, by their usual suffixes.
const QStringList kPictureSuffixes = {"bmp",  "png", "jpg", "jpeg", "gif", "tif", "tiff",
                                      "webp", "ppm", "pgm", "pbm",  "pnm", "qoi"};

// The identity of the file a name reaches, links followed; none when absent.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const std::string& path) {
    struct stat st {};
    // stat follows links, so two names reaching one file give the same pair.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair(st.st_dev, st.st_ino);
}

} // namespace

QString extensionOf(FolderFormat format) {
    switch (format) {
    case FolderFormat::Text:
        return QStringLiteral(".txt");
    case FolderFormat::Html:
    // Both HTML formats write .html files.
    case FolderFormat::ColourHtml:
        return QStringLiteral(".html");
    case FolderFormat::Png:
        return QStringLiteral(".png");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

QStringList picturesIn(const QString& folder) {
    QStringList pictures;
    // Readable files sorted by name; the suffix is lowered before matching, so "PHOTO.JPG" is
    // taken.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (kPictureSuffixes.contains(entry.suffix().toLower()))
            pictures.append(entry.absoluteFilePath());
    return pictures;
}

// State of one run shared by its workers; held by shared_ptr so it lives as long as any worker or
// queued callback uses it.
struct FolderBatch::Run {
    const EngineApi* api = nullptr;
    RunSettings settings;
    FolderFormat format = FolderFormat::Text;
    QFont font;
    std::vector<std::string> pictures, targets;
    // Index of the next picture to take; workers increment it past the end and then stop.
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    // Workers still looping; the one that brings it to zero posts end().
    std::atomic<int> running{0};
    std::mutex mutex; // guards report
    FolderReport report;
};

FolderBatch::FolderBatch(MainWindow& window) : window_(window) {}

FolderBatch::~FolderBatch() {
    // Only asks the run to stop; the workers finish their current picture.
    stop();
}

void FolderBatch::stop() {
    // A request only: workers see it between pictures and inside the write through their
    // WriteControl.
    if (run_) run_->stop = true;
}

bool FolderBatch::start(const QString& folder, const QString& output, FolderFormat format,
                        const RunSettings& settings, const QFont& font, QString* refusal) {
    const auto refuse = [refusal](const QString& why) {
        if (refusal) *refusal = why;
        return false;
    };
    // One run at a time: run_ stays set until end() clears it.
    if (run_) return refuse(QStringLiteral("une conversion de dossier est déjà en cours"));
    if (!QFileInfo(folder).isDir())
        return refuse(QStringLiteral("le dossier des images est introuvable : %1").arg(folder));
    if (!QFileInfo(output).isDir())
        return refuse(QStringLiteral("le dossier de sortie est introuvable : %1").arg(output));
    const QStringList pictures = picturesIn(folder);
    if (pictures.isEmpty())
        return refuse(QStringLiteral("aucune image dans le dossier %1 (bmp, png, jpg, gif, tif, "
                                     "webp, ppm, pgm, qoi)")
                          .arg(folder));

    auto run = std::make_shared<Run>();
    run->api = &window_.api();
    run->settings = settings;
    // A crop belongs to the picture it was drawn on.
    run->settings.cropX = run->settings.cropY = 0;
    run->settings.cropWidth = run->settings.cropHeight = 0;
    run->format = format;
    run->font = font;
    // Two pictures of the same name would give one file, and an output may
    // not replace a picture of the run: refused before anything is written.
    std::map<QString, QString> outputs;
    std::set<std::pair<dev_t, ino_t>> inputs;
    for (const QString& picture : pictures)
        if (const auto id = fileIdentity(picture.toStdString())) inputs.insert(*id);
    const QDir into(output);
    for (const QString& picture : pictures) {
        const QFileInfo info(picture);
        // completeBaseName keeps all but the last suffix: "a.b.png" gives "a.b.txt".
        const QString target = into.filePath(info.completeBaseName() + extensionOf(format));
        // "cat.png" and "cat.jpg" both give cat.txt, so the second is refused naming the first.
        const auto [at, fresh] = outputs.emplace(target, info.fileName());
        if (!fresh)
            return refuse(QStringLiteral("« %1 » et « %2 » donneraient le même fichier « %3 » : "
                                         "renommez l'une des deux images")
                              .arg(at->second, info.fileName(), target));
        // An existing target that is one of the pictures is refused, such as x.png from x.png when
        // output is PNG into the same folder.
        if (const auto id = fileIdentity(target.toStdString()); id && inputs.count(*id))
            return refuse(QStringLiteral("« %1 » remplacerait l'image « %2 » : choisissez un "
                                         "autre dossier de sortie")
                              .arg(target, QFileInfo(target).fileName()));
        run->pictures.push_back(picture.toStdString());
        run->targets.push_back(target.toStdString());
    }
    run->report.pictures = int(pictures.size());

    // The pool is made on the first run, one worker per core (at least one), and reused
    // afterwards.
    if (workers_.empty()) {
        const int cores = std::max(1, QThread::idealThreadCount());
        for (int i = 0; i < cores; ++i)
            workers_.push_back(
                std::make_unique<Worker>(QStringLiteral("glw-dossier-%1").arg(i + 1)));
    }
    run_ = run;
    done_ = 0;
    job_ = window_.beginJob(QStringLiteral("Conversion du dossier"), [this] { stop(); });
    // No more workers than pictures: 3 pictures on 8 cores post to 3 workers.
    const int workers = int(std::min(workers_.size(), run->pictures.size()));
    // Set before any post, so no worker can bring the count to zero while others have yet to
    // start.
    run->running = workers;
    for (int w = 0; w < workers; ++w)
        workers_[size_t(w)]->post([this, run] {
            // Stops are read from the shared atomic; write progress is ignored, only whole
            // pictures are counted.
            const WriteControl control{[run] { return run->stop.load(); }, [](double, double) {}};
            for (;;) {
                if (run->stop) break;
                // Fetch-and-increment hands each index to exactly one worker.
                const size_t i = run->next++;
                if (i >= run->pictures.size()) break;
                const QString name = QFileInfo(QString::fromStdString(run->pictures[i])).fileName();
                // The check drops the event when run_ no longer holds this run.
                onThreadOf(this, [this, run, name] {
                    if (run_ == run) pictureStarted(name);
                });
                RunSettings set = run->settings;
                set.picture = run->pictures[i];
                const std::string& target = run->targets[i];
                WriteOutcome outcome;
                // Failures become a message for the report so the worker keeps going with the next
                // picture.
                try {
                    switch (run->format) {
                    case FolderFormat::Text:
                        outcome = writeTextFile(*run->api, control, set, target);
                        break;
                    case FolderFormat::Html:
                    case FolderFormat::ColourHtml:
                        outcome = writeHtmlPage(*run->api, control, set, target,
                                                run->format == FolderFormat::ColourHtml,
                                                name.toStdString());
                        break;
                    case FolderFormat::Png:
                        outcome = writePngPicture(*run->api, control, set, target, run->font);
                        break;
                    }
                } catch (const BasicError& e) {
                    outcome.number = e.number();
                    outcome.failure = e.what();
                } catch (const std::bad_alloc&) {
                    outcome.number = kOutOfMemory;
                    outcome.failure = "pas assez de mémoire pour cette image";
                } catch (const std::exception& e) {
                    outcome.failure = std::string("erreur inattendue : ") + e.what();
                }
                {
                    const std::lock_guard lock(run->mutex);
                    // A failure is listed; a success counts as written only when something was
                    // saved; an outcome with neither is in neither list.
                    if (!outcome.failure.empty())
                        run->report.failures.push_back(
                            {name, QString::fromStdString(outcome.failure)});
                    else if (!outcome.saved.isEmpty())
                        run->report.written.append(QString::fromStdString(target));
                }
                onThreadOf(this, [this, run] {
                    if (run_ == run) pictureDone();
                });
            }
            // The decrement returns the new count, so exactly one worker, the last, posts end().
            if (--run->running == 0)
                onThreadOf(this, [this, run] {
                    if (run_ == run) end();
                });
        });
    return true;
}

void FolderBatch::pictureStarted(const QString& name) {
    // With several workers the shown number is the count finished plus one, not the picture's
    // place in the list.
    window_.jobProgress(
        job_, done_, double(run_->pictures.size()),
        QStringLiteral("%1 (%2 sur %3)").arg(name).arg(done_ + 1).arg(run_->pictures.size()));
}

void FolderBatch::pictureDone() {
    ++done_;
    window_.jobProgress(job_, done_, double(run_->pictures.size()),
                        QStringLiteral("%1 sur %2").arg(done_).arg(run_->pictures.size()));
}

void FolderBatch::end() {
    FolderReport report;
    {
        const std::lock_guard lock(run_->mutex);
        report = run_->report;
    }
    report.written.sort();
    // A cancel only when stop was set and some picture ended neither written nor failed; a stop
    // after the last picture is no cancel.
    report.cancelled =
        run_->stop && int(report.written.size() + report.failures.size()) < report.pictures;
    window_.endJob(job_);
    job_ = 0;
    // Clearing run_ allows the next start and makes late callbacks of this run do nothing.
    run_.reset();
    emit finished(report);
}

FolderDialog::FolderDialog(MainWindow& window, const QString& folder) : QDialog(&window) {
    setWindowTitle(QStringLiteral("Convertir un dossier"));
    folder_ = new QLineEdit(folder, this);
    // The output folder starts as the pictures' folder.
    output_ = new QLineEdit(folder, this);
    for (QLineEdit* edit : {folder_, output_})
        edit->setMinimumWidth(320);
    MainWindow* asker = &window;
    const auto chooser = [this, asker](QLineEdit* edit, const QString& title) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        auto* choose = new QPushButton(QStringLiteral("Choisir…"), this);
        connect(choose, &QPushButton::clicked, this, [asker, edit, title] {
            const QString chosen = asker->askFolder(title);
            if (!chosen.isEmpty()) edit->setText(chosen);
        });
        row->addWidget(choose);
        return row;
    };
    format_ = new QComboBox(this);
    // The format's value is stored as item data and read back by format().
    format_->addItem(QStringLiteral("Texte (.txt)"), int(FolderFormat::Text));
    format_->addItem(QStringLiteral("Page HTML (.html)"), int(FolderFormat::Html));
    format_->addItem(QStringLiteral("Page HTML en couleur (.html)"), int(FolderFormat::ColourHtml));
    format_->addItem(QStringLiteral("Image PNG du texte (.png)"), int(FolderFormat::Png));
    auto* note = new QLabel(QStringLiteral("Chaque image du dossier (bmp, png, jpg, gif, tif, "
                                           "webp…) est convertie avec les réglages de « Image → "
                                           "texte », sans le recadrage, en un fichier de son nom "
                                           "dans le dossier de sortie ; un fichier du même nom y "
                                           "est remplacé."),
                            this);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Convertir"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(note);
    form->addRow(QStringLiteral("Dossier des images :"),
                 chooser(folder_, QStringLiteral("Dossier des images")));
    form->addRow(QStringLiteral("Dossier de sortie :"),
                 chooser(output_, QStringLiteral("Dossier de sortie")));
    form->addRow(QStringLiteral("Format :"), format_);
    form->addRow(buttons);
}

QString FolderDialog::folder() const {
    // Surrounding spaces are removed from the path.
    return folder_->text().trimmed();
}

QString FolderDialog::output() const {
    return output_->text().trimmed();
}

FolderFormat FolderDialog::format() const {
    return FolderFormat(format_->currentData().toInt());
}

} // namespace glw::app
