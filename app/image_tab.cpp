#include "image_tab.h"

#include "conversions.h"
#include "main_window.h"
#include "ramps.h"
#include "text_view.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/messages.h"

#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

namespace glw::app {

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

ImageTab::ImageTab(MainWindow& window) : Tab(window) {
    Preferences& prefs = window.preferences();
    name_ = new QLabel(QStringLiteral("Aucune image"), this);
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* open = new QPushButton(QStringLiteral("Ouvrir une image…"), this);
    connect(open, &QPushButton::clicked, this, [this] {
        const QString path = window_.askOpenPath(
            QStringLiteral("Ouvrir une image"),
            QStringLiteral("Images (*.bmp *.png *.jpg *.jpeg *.gif *.tif *.tiff *.webp *.ppm "
                           "*.pgm);;Tous les fichiers (*)"));
        if (!path.isEmpty()) window_.openFile(path);
    });

    columns_ = new QSpinBox(this);
    columns_->setRange(1, 4000);
    columns_->setValue(prefs.columns());
    columns_->setSuffix(QStringLiteral(" colonnes"));
    columns_->setToolTip(QStringLiteral("Le nombre de caractères par ligne"));
    columns_->setKeyboardTracking(true);
    height_ = new QDoubleSpinBox(this);
    height_->setRange(0.05, 4.0);
    height_->setDecimals(2);
    height_->setSingleStep(0.05);
    height_->setValue(prefs.heightFactor());
    height_->setToolTip(QStringLiteral("Lignes par ligne de points : 0,5 compense des caractères "
                                       "deux fois plus hauts que larges"));
    ramp_ = makeRampBox(this, prefs.ramp());
    ramp_->setMinimumContentsLength(24);
    size_ = new QLabel(this);

    auto* controls = new QHBoxLayout;
    controls->addWidget(open);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(QStringLiteral("Largeur :"), this));
    controls->addWidget(columns_);
    controls->addWidget(new QLabel(QStringLiteral("Facteur de hauteur :"), this));
    controls->addWidget(height_);
    controls->addWidget(new QLabel(QStringLiteral("Rampe :"), this));
    controls->addWidget(ramp_, 1);

    view_ = makeTextView(this, QStringLiteral("Ouvrez une image (Ctrl+O) ou déposez-la dans la "
                                              "fenêtre : son texte ASCII s'affiche ici."));
    auto* info = new QHBoxLayout;
    info->addWidget(name_, 1);
    info->addWidget(size_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(info);
    layout->addWidget(view_, 1);

    connect(columns_, &QSpinBox::valueChanged, this, &ImageTab::settingsChanged);
    connect(height_, &QDoubleSpinBox::valueChanged, this, &ImageTab::settingsChanged);
    onRampChanged(ramp_, this, [this] { settingsChanged(); });
    worker_ = std::make_unique<Worker>(QStringLiteral("apercu"));
}

ImageTab::~ImageTab() {
    stopAll();
}

void ImageTab::stopAll() {
    latest_->store(-1);
}

void ImageTab::settingsChanged() {
    Preferences& prefs = window_.preferences();
    prefs.setColumns(columns_->value());
    prefs.setHeightFactor(height_->value());
    prefs.setRamp(currentRamp(ramp_));
    requestConversion();
}

bool ImageTab::openPicture(const QString& path) {
    const std::string file = path.toStdString();
    int32_t w = 0, h = 0;
    glw_error err{};
    if (window_.api().pictureSize(file.c_str(), &w, &h, &err) != 0 || w <= 0 || h <= 0) {
        const QString why =
            err.number ? QString::fromUtf8(err.description) : QStringLiteral("image vide");
        window_.showStatus(
            QStringLiteral("Image refusée : %1 (%2)").arg(why, QFileInfo(path).fileName()));
        window_.showError(err.number ? err.number : kInvalidPicture,
                          why + QStringLiteral("\n") + path);
        return false;
    }
    picture_ = path;
    pictureWidth_ = w;
    pictureHeight_ = h;
    name_->setText(
        QStringLiteral("%1 — %2 × %3 points").arg(QFileInfo(path).fileName()).arg(w).arg(h));
    bytes_.clear();
    view_->clear();
    emit actionsChanged();
    requestConversion();
    return true;
}

void ImageTab::requestConversion() {
    if (picture_.isEmpty()) return;
    const int run = latest_->load() < 0 ? -1 : ++*latest_;
    if (run < 0) return;
    if (!job_)
        job_ = window_.beginJob(QStringLiteral("Conversion"), [this] {
            // A newer number stops the current run, and no run carries it.
            const int stop = ++*latest_;
            if (stop > 0) userStop_ = stop;
        });
    const std::string picture = picture_.toStdString();
    const double zoom = double(columns_->value()) / pictureWidth_;
    const double deform = height_->value();
    const std::string ramp = currentRamp(ramp_).toStdString();
    const std::string textFile =
        (window_.temporaryFolder() + QStringLiteral("/apercu.txt")).toStdString();
    const EngineApi* api = &window_.api();
    auto latest = latest_;
    auto hook = hook_;
    const int job = job_;
    MainWindow* window = &window_;
    worker_->post([=, this] {
        if (latest->load() != run) {
            onThreadOf(this, [this, run] { finished(run, false, true, {}, {}, {}); });
            return;
        }
        int lastPercent = -1;
        Outcome o = pictureToText(*api, picture, textFile, zoom, deform, ramp,
                                  [&](double done, double total) {
                                      if (hook) hook(run);
                                      const int percent = int(done * 100 / total);
                                      if (percent != lastPercent) {
                                          lastPercent = percent;
                                          onThreadOf(window, [window, job, done, total] {
                                              window->jobProgress(job, done, total);
                                          });
                                      }
                                      return latest->load() != run;
                                  });
        std::string bytes = o.ok ? readAll(textFile) : std::string();
        onThreadOf(this, [this, run, o = std::move(o), bytes = std::move(bytes)]() mutable {
            finished(run, o.ok, o.stopped, o.problem(), std::move(bytes), o.messages);
        });
    });
}

void ImageTab::finished(int run, bool ok, bool stopped, const std::string& problem,
                        std::string bytes, const std::vector<EngineMessage>& messages) {
    const int latest = latest_->load();
    if (stopped || run != latest) {
        emit conversionCancelled(run);
        if (latest < 0 || latest != userStop_ || run + 1 != latest) return;
        // The cancel button stopped the newest run: nothing newer comes.
        window_.endJob(job_);
        job_ = 0;
        window_.showStatus(QStringLiteral("Conversion annulée."));
        return;
    }
    window_.endJob(job_);
    job_ = 0;
    shown_ = run;
    if (!ok) {
        window_.showMessages(messages);
        const QString why = QString::fromStdString(problem);
        window_.showStatus(QStringLiteral("La conversion a échoué : %1").arg(why));
        pendingSave_.clear();
        emit conversionFailed(why);
        return;
    }
    bytes_ = std::move(bytes);
    const int lines = int(std::count(bytes_.begin(), bytes_.end(), '\n'));
    const int width = lines ? int(bytes_.find('\r')) : 0;
    setTextKeepingScroll(view_, textOfBytes());
    size_->setText(QStringLiteral("%1 × %2 caractères").arg(width).arg(lines));
    window_.showStatus(QStringLiteral("Aperçu : %1 × %2 caractères (%3)")
                           .arg(width)
                           .arg(lines)
                           .arg(QFileInfo(picture_).fileName()));
    emit actionsChanged();
    emit previewShown(run);
    if (!pendingSave_.isEmpty()) {
        const QString path = pendingSave_;
        pendingSave_.clear();
        saveTextTo(path);
    }
}

QString ImageTab::textOfBytes() const {
    std::string text = cp1252ToUtf8(bytes_);
    std::string shown;
    shown.reserve(text.size());
    for (char c : text)
        if (c != '\r') shown += c;
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return QString::fromStdString(shown);
}

bool ImageTab::saveTextTo(const QString& path) {
    if (busy()) {
        pendingSave_ = path;
        window_.showStatus(QStringLiteral("Enregistrement à la fin de la conversion en cours…"));
        return true;
    }
    if (bytes_.empty()) {
        window_.showStatus(QStringLiteral("Rien à enregistrer : ouvrez d'abord une image."));
        return false;
    }
    return window_.saveDocument(path, bytes_, QStringLiteral("Texte enregistré"),
                                QStringLiteral("Texte non enregistré"), picture_);
}

void ImageTab::save() {
    const QString base = QFileInfo(picture_).completeBaseName();
    const QString path = window_.askSavePath(
        QStringLiteral("Enregistrer le texte"),
        QStringLiteral("Texte ASCII (*.txt);;Tous les fichiers (*)"),
        (base.isEmpty() ? QStringLiteral("image") : base) + QStringLiteral(".txt"));
    if (!path.isEmpty()) saveTextTo(path);
}

void ImageTab::copy() {
    QGuiApplication::clipboard()->setText(textOfBytes() + QLatin1Char('\n'));
    window_.showStatus(QStringLiteral("Texte copié dans le presse-papiers."));
}

void ImageTab::print() {
    if (hasText()) window_.printText(bytes_);
}

void ImageTab::zoom(int step) {
    zoomTextView(view_, step);
}

} // namespace glw::app
