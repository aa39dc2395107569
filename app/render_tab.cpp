#include "render_tab.h"

#include "conversions.h"
#include "image_tab.h"
#include "main_window.h"
#include "output.h"
#include "pixel_view.h"
#include "ramps.h"

#include "glw/errors.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

namespace glw::app {

namespace {

// The render modes of ConvCoul, in their order.
const char* const kModes[] = {
    "0 — Gris inversé (niveau 0 blanc)",
    "1 — Gris (niveau 0 noir)",
    "2 — Rouge",
    "3 — Vert",
    "4 — Bleu",
    "5 — Gris foncé",
    "6 — Gris clair",
    "7 — Au hasard (un mode par caractère)",
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

RenderTab::RenderTab(MainWindow& window) : Tab(window) {
    source_ = new QLabel(QStringLiteral("Aucun texte"), this);
    auto* open = new QPushButton(QStringLiteral("Ouvrir un texte…"), this);
    connect(open, &QPushButton::clicked, this, [this] {
        const QString path =
            window_.askOpenPath(QStringLiteral("Ouvrir un texte ASCII"),
                                QStringLiteral("Textes ASCII (*.txt);;Tous les fichiers (*)"));
        if (!path.isEmpty() && openText(path)) window_.rememberFile(path);
    });
    auto* take = new QPushButton(QStringLiteral("Prendre le texte de l'aperçu"), this);
    take->setToolTip(QStringLiteral("Le texte de l'onglet Image → texte (Ctrl+T)"));
    connect(take, &QPushButton::clicked, this, [this] { takeTextOf(*window_.imageTab()); });
    mode_ = new QComboBox(this);
    for (const char* m : kModes)
        mode_->addItem(QString::fromUtf8(m));
    height_ = new QDoubleSpinBox(this);
    height_->setRange(-4, 4);
    height_->setDecimals(2);
    height_->setSingleStep(0.05);
    height_->setValue(window.preferences().heightFactor());
    height_->setToolTip(QStringLiteral("Sous 1 (en valeur absolue), l'image est étirée en hauteur "
                                       "de son inverse : 0,5 double la hauteur"));
    ramp_ = makeRampBox(this, window.preferences().ramp());
    ramp_->setMinimumContentsLength(20);
    size_ = new QLabel(this);

    auto* controls = new QHBoxLayout;
    controls->addWidget(open);
    controls->addWidget(take);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(QStringLiteral("Rendu :"), this));
    controls->addWidget(mode_);
    controls->addWidget(new QLabel(QStringLiteral("Facteur de hauteur :"), this));
    controls->addWidget(height_);
    controls->addWidget(new QLabel(QStringLiteral("Rampe :"), this));
    controls->addWidget(ramp_, 1);

    view_ = new PixelView;
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(view_);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    auto* info = new QHBoxLayout;
    info->addWidget(source_, 1);
    info->addWidget(size_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(info);
    layout->addWidget(scroll_, 1);

    connect(mode_, &QComboBox::currentIndexChanged, this, &RenderTab::requestRender);
    connect(height_, &QDoubleSpinBox::valueChanged, this, &RenderTab::requestRender);
    onRampChanged(ramp_, this, [this] { requestRender(); });
    worker_ = std::make_unique<Worker>(QStringLiteral("rendu"));
}

RenderTab::~RenderTab() {
    stopAll();
}

void RenderTab::stopAll() {
    latest_->store(-1);
}

bool RenderTab::openText(const QString& path) {
    QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        const QString text = QStringLiteral("Texte illisible : %1").arg(path);
        window_.showStatus(text);
        window_.showError(info.exists() ? kPermissionDenied : kFileNotFound, text);
        return false;
    }
    useSource(info.absoluteFilePath(), info.fileName());
    return true;
}

bool RenderTab::takeTextOf(const ImageTab& tab) {
    if (!tab.hasText()) {
        window_.showStatus(QStringLiteral("L'onglet Image → texte n'a pas encore de texte."));
        return false;
    }
    const QString copy = window_.temporaryFolder() + QStringLiteral("/texte-aperçu.txt");
    try {
        saveBytes(copy.toStdString(), tab.engineBytes());
    } catch (const BasicError& e) {
        window_.showStatus(QString::fromUtf8(e.what()));
        return false;
    }
    useSource(copy,
              QStringLiteral("texte de l'aperçu (%1)").arg(QFileInfo(tab.picture()).fileName()));
    return true;
}

void RenderTab::useSource(const QString& textFile, const QString& label) {
    textFile_ = textFile;
    label_ = label;
    source_->setText(QStringLiteral("Source : %1").arg(label));
    requestRender();
}

void RenderTab::requestRender() {
    if (textFile_.isEmpty() || latest_->load() < 0) return;
    const int run = ++*latest_;
    if (!job_) job_ = window_.beginJob(QStringLiteral("Rendu"), [latest = latest_] { ++*latest; });
    const std::string text = textFile_.toStdString();
    const std::string bmp =
        (window_.temporaryFolder() + QStringLiteral("/rendu.bmp")).toStdString();
    const int mode = mode_->currentIndex();
    const double deform = height_->value();
    const std::string ramp = currentRamp(ramp_).toStdString();
    const EngineApi* api = &window_.api();
    auto latest = latest_;
    MainWindow* window = &window_;
    const int job = job_;
    worker_->post([=, this] {
        if (latest->load() != run) {
            if (latest->load() == run + 1)
                onThreadOf(this, [this, run] {
                    if (latest_->load() == run + 1 && job_) {
                        window_.endJob(job_);
                        job_ = 0;
                        window_.showStatus(QStringLiteral("Rendu annulé."));
                    }
                });
            return;
        }
        Outcome o =
            textToPicture(*api, text, bmp, mode, deform, ramp, [&](double done, double total) {
                onThreadOf(window, [=] { window->jobProgress(job, done, total); });
                return latest->load() != run;
            });
        std::string bytes = o.ok ? readAll(bmp) : std::string();
        onThreadOf(this, [this, run, o = std::move(o), bytes = std::move(bytes)]() mutable {
            const int now = latest_->load();
            if (run != now) {
                if (now == run + 1 && job_) { // stopped by the cancel button
                    window_.endJob(job_);
                    job_ = 0;
                    window_.showStatus(QStringLiteral("Rendu annulé."));
                }
                return;
            }
            window_.endJob(job_);
            job_ = 0;
            if (!o.ok) {
                window_.showMessages(o.messages);
                const QString why = QString::fromStdString(o.problem());
                window_.showStatus(QStringLiteral("Rendu impossible : %1").arg(why));
                if (o.err.number)
                    window_.showError(o.err.number, QString::fromUtf8(o.err.description));
                emit renderFailed(why);
                return;
            }
            QImage image;
            image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()),
                               "BMP");
            bmp_ = std::move(bytes);
            view_->setImage(image);
            size_->setText(QStringLiteral("%1 × %2 points").arg(image.width()).arg(image.height()));
            window_.showStatus(QStringLiteral("Image peinte : %1 × %2 points, zoom %3×")
                                   .arg(image.width())
                                   .arg(image.height())
                                   .arg(view_->zoom()));
            emit actionsChanged();
            emit pictureShown();
        });
    });
}

bool RenderTab::savePictureTo(const QString& path) {
    if (bmp_.empty()) return false;
    std::string bytes = bmp_;
    if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        view_->image().save(&buffer, "PNG");
        bytes.assign(png.constData(), size_t(png.size()));
    }
    return window_.saveDocument(path, bytes, QStringLiteral("Image enregistrée"),
                                QStringLiteral("Image non enregistrée"), textFile_);
}

void RenderTab::save() {
    QString base = QFileInfo(textFile_).completeBaseName();
    if (base.isEmpty() || textFile_.startsWith(window_.temporaryFolder()))
        base = QStringLiteral("image");
    const QString path = window_.askSavePath(QStringLiteral("Enregistrer l'image"),
                                             QStringLiteral("Image BMP (*.bmp);;Image PNG (*.png)"),
                                             base + QStringLiteral(".bmp"));
    if (!path.isEmpty()) savePictureTo(path);
}

void RenderTab::copy() {
    QGuiApplication::clipboard()->setImage(view_->image());
    window_.showStatus(QStringLiteral("Image copiée dans le presse-papiers."));
}

void RenderTab::zoom(int step) {
    const int z = view_->zoom();
    view_->setZoom(step == 0 ? 1 : step > 0 ? z * 2 : std::max(1, z / 2));
    window_.showStatus(QStringLiteral("Zoom %1×").arg(view_->zoom()));
}

} // namespace glw::app
