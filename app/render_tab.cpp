/*
 * Turns a Windows-1252 text, read from a file or taken from the image tab's preview, into a
 * picture with the engine's glw_RenderPicture, shows it in a zoomable PixelView and saves it as
 * BMP or PNG. Each new source and each change of mode, height factor or ramp calls requestRender,
 * which hands a render to LatestRun. The engine passes the picture row by row to Painted::onRow,
 * and the render returns a closure that either shows the image and its size or clears the picture
 * and reports the error. Text with characters outside Windows-1252 is refused, and the tab is left
 * with no source and no picture.
 */
#include "render_tab.h"

#include "image_tab.h"
#include "main_window.h"
#include "pixel_view.h"
#include "ramps.h"

#include "core/bitmap_header.h"

#include "glw/cp1252.h"
#include "glw/errors.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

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

// The picture as it comes from the engine, while the run is the newest.
struct Painted {
    // The run's control, used to report progress and to learn whether the run was stopped.
    const LatestRun::Control& control;
    // Stays null until row 0 arrives; it is moved into the success closure.
    QImage image;
    // The image is allocated on row 0, so rows must come from 0 on, each of width × 3 RGB bytes
    // copied as is into the RGB888 line. It returns 1 when the image cannot be made or the run was
    // stopped, otherwise 0.
    static int onRow(void* user, int32_t row, int32_t rows, const uint8_t* rgb, int32_t width) {
        auto& p = *static_cast<Painted*>(user);
        if (row == 0) {
            p.image = QImage(width, rows, QImage::Format_RGB888);
            if (p.image.isNull()) return 1; // no memory for it
        }
        std::memcpy(p.image.scanLine(row), rgb, size_t(width) * 3);
        // row + 1 counts the rows done, so the last of 100 rows reports 100 of 100.
        p.control.progress(row + 1, rows);
        return p.control.stopped() ? 1 : 0;
    }
};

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
    // The painting stretches the height by the inverse of a factor under 1
    // and leaves it alone from 1 up (and a negative factor paints as its
    // opposite): 0.05 to 1 shows every picture it can make, and never 0,
    // which it cannot divide by.
    height_->setRange(0.05, 1);
    height_->setDecimals(2);
    height_->setSingleStep(0.05);
    // The stored factor may be negative; its absolute value is shown, since a negative factor
    // paints as its opposite, and the spin box clamps it into 0.05 to 1.
    height_->setValue(std::abs(window.preferences().heightFactor()));
    height_->setToolTip(
        QStringLiteral("De 0,05 à 1 : l'image est étirée en hauteur de son "
                       "inverse (0,5 double la hauteur, 1 la laisse telle quelle)"));
    ramp_ = makeRampBox(this, window.preferences().ramp());
    ramp_->setMinimumContentsLength(20);
    size_ = new QLabel(this);

    auto* sources = new QHBoxLayout;
    sources->addWidget(open);
    sources->addWidget(take);
    sources->addStretch(1);
    // The settings on a row of their own: the window fits a screen 1024
    // points wide.
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Rendu :"), this));
    controls->addWidget(mode_);
    controls->addWidget(new QLabel(QStringLiteral("Facteur de hauteur :"), this));
    controls->addWidget(height_);
    controls->addWidget(new QLabel(QStringLiteral("Rampe :"), this));
    controls->addWidget(ramp_, 1);

    // Made without a parent: setWidget below gives the scroll area ownership of the view.
    view_ = new PixelView;
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(view_);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    auto* info = new QHBoxLayout;
    info->addWidget(source_, 1);
    info->addWidget(size_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sources);
    layout->addLayout(controls);
    layout->addLayout(info);
    layout->addWidget(scroll_, 1);

    // Every change of a setting asks for a new render; requestRender does nothing while there is
    // no source.
    connect(mode_, &QComboBox::currentIndexChanged, this, &RenderTab::requestRender);
    connect(height_, &QDoubleSpinBox::valueChanged, this, &RenderTab::requestRender);
    onRampChanged(ramp_, this, [this] { requestRender(); });
    runs_ = std::make_unique<LatestRun>(window, QStringLiteral("rendu"), QStringLiteral("Rendu"),
                                        QStringLiteral("Rendu annulé."));
}

// Result closures capture this and use image_, view_ and size_, so the runs are stopped before the
// tab's members go away.
RenderTab::~RenderTab() {
    stopAll();
}

void RenderTab::stopAll() {
    runs_->stopAll();
}

bool RenderTab::openText(const QString& path) {
    QFileInfo info(path);
    QFile file(path);
    // A path that does not exist reports kFileNotFound; an existing one that is no readable
    // regular file or will not open, such as a folder, reports kPermissionDenied.
    if (!info.isFile() || !info.isReadable() || !file.open(QIODevice::ReadOnly)) {
        const QString text = QStringLiteral("Texte illisible : %1").arg(path);
        window_.showStatus(text);
        window_.showError(info.exists() ? kPermissionDenied : kFileNotFound, text);
        return false;
    }
    const QByteArray bytes = file.readAll();
    // A read that fails partway is reported with Qt's error text and kPathFileAccess, and the old
    // source stays.
    if (file.error() != QFileDevice::NoError) {
        const QString text =
            QStringLiteral("Texte illisible : %1 (%2)").arg(path, file.errorString());
        window_.showStatus(text);
        window_.showError(kPathFileAccess, text);
        return false;
    }
    // LF, CR LF or CR, UTF-8 or Windows-1252: the engine paints CR LF lines
    // of Windows-1252.
    glw::PlainText plain =
        glw::plainTextToCp1252(std::string_view(bytes.constData(), size_t(bytes.size())));
    // A single character without a Windows-1252 code refuses the whole text, rather than painting
    // part of it.
    if (!plain.unmappable.empty()) {
        refuseText(info.fileName(), plain.unmappable);
        return false;
    }
    // The absolute path becomes textFile_: save() suggests its base name, and saveDocument is told
    // never to replace that file.
    useSource(std::move(plain.cp1252), info.absoluteFilePath(), info.fileName());
    return true;
}

void RenderTab::refuseText(const QString& label, const std::u32string& unmappable) {
    const QString text = QStringLiteral("Texte non peint (%1) : Windows-1252, le jeu de "
                                        "caractères des images, n'a pas %2")
                             .arg(label, QString::fromStdString(glw::namedCharacters(unmappable)));
    // The refused text is the source now: no older one comes back at the
    // next change of a setting.
    runs_->drop();
    text_.reset();
    textFile_.clear();
    label_.clear();
    // The label keeps the name of the refused text, so the user sees why no picture is shown.
    source_->setText(QStringLiteral("Source : aucune (%1 refusé)").arg(label));
    clearPicture();
    window_.showStatus(text);
    window_.showError(kInvalidCall, text);
}

void RenderTab::clearPicture() {
    // What is shown is always the current source's picture: after a failure
    // there is none, and nothing to save under the new name.
    image_ = QImage();
    view_->setImage(image_);
    size_->clear();
    // Emitted so that whatever depends on having a picture can be updated now that there is none.
    emit actionsChanged();
}

bool RenderTab::takeTextOf(const ImageTab& tab) {
    if (!tab.hasText()) {
        window_.showStatus(QStringLiteral("L'onglet Image → texte n'a pas encore de texte."));
        return false;
    }
    // The engine paints Windows-1252 text: a character that code page lacks
    // has no place in the ramp, and would be painted as something else.
    const QString label =
        QStringLiteral("texte de l'aperçu (%1)").arg(QFileInfo(tab.picture()).fileName());
    glw::PlainText plain = glw::plainTextToCp1252(tab.textBytes());
    if (!plain.unmappable.empty()) {
        refuseText(label, plain.unmappable);
        return false;
    }
    // No file backs this text, so textFile_ is empty: save() then suggests "image.bmp" and
    // saveDocument has no input to protect.
    useSource(std::move(plain.cp1252), QString(), label);
    return true;
}

void RenderTab::useSource(std::string text, const QString& textFile, const QString& label) {
    // Held through a shared pointer to const, so a render already started keeps its own text alive
    // while a newer source replaces text_.
    text_ = std::make_shared<const std::string>(std::move(text));
    textFile_ = textFile;
    label_ = label;
    source_->setText(QStringLiteral("Source : %1").arg(label));
    requestRender();
}

void RenderTab::requestRender() {
    // With no source, whether none was ever set or it was refused, there is nothing to paint.
    if (!text_) return;
    // The settings are read here, before the run starts, so each run paints from a fixed copy of
    // them; a later change starts another run.
    const int mode = mode_->currentIndex();
    const double deform = height_->value();
    const std::string ramp = currentRamp(ramp_).toStdString();
    const EngineApi* api = &window_.api();
    runs_->start([this, api, text = text_, mode, deform,
                  ramp](const LatestRun::Control& control) -> std::function<void()> {
        Painted painted{control, {}};
        // Zeroed, so an err.number of 0 after a failure means the engine gave no error number.
        glw_error err{};
        // The mode is the list index, 0 to 7, in the order of kModes; the engine's nonzero return
        // means the picture was painted.
        const bool ok =
            api->glw_RenderPicture(text->data(), int64_t(text->size()), uint8_t(mode), deform,
                                   ramp.c_str(), &Painted::onRow, &painted, &err) != 0;
        if (ok)
            return [this, image = std::move(painted.image)] {
                image_ = image;
                view_->setImage(image_);
                size_->setText(
                    QStringLiteral("%1 × %2 points").arg(image_.width()).arg(image_.height()));
                window_.showStatus(QStringLiteral("Image peinte : %1 × %2 points, zoom %3×")
                                       .arg(image_.width())
                                       .arg(image_.height())
                                       .arg(view_->zoom()));
                emit actionsChanged();
            };
        // An err.number of 0 is reported as lack of memory for the image with kOutOfMemory;
        // otherwise the engine's number and description are shown.
        return [this, err] {
            clearPicture();
            const QString why = err.number ? QStringLiteral("Erreur n°%1 : %2")
                                                 .arg(err.number)
                                                 .arg(QString::fromUtf8(err.description))
                                           : QStringLiteral("pas assez de mémoire pour l'image");
            window_.showStatus(QStringLiteral("Rendu impossible : %1").arg(why));
            window_.showError(err.number ? err.number : kOutOfMemory,
                              err.number ? QString::fromUtf8(err.description) : why);
        };
    });
}

std::string RenderTab::engineBitmap() const {
    if (image_.isNull()) return {};
    const int width = image_.width(), height = image_.height();
    // For a 24-bit BMP the row length is width × 3 rounded up to a multiple of 4: 5 points make 15
    // bytes and 1 zero byte of padding, which resize fills in.
    const auto stride = uint64_t(core::dibRowLength(width, 24));
    // The headers as the engine writes them.
    uint8_t header[core::kFileHeaderSize + core::kInfoHeaderSize];
    // An empty result is taken by savePictureTo to mean the picture is too big for a BMP file.
    if (!core::bitmap24Headers(width, height, header)) return {};
    std::string out(reinterpret_cast<const char*>(header), sizeof header);
    // The size is computed in 64 bits so that stride × height cannot overflow an int.
    out.reserve(sizeof header + size_t(stride * uint64_t(height)));
    // BMP stores rows from the bottom up, so the image's last row is written first.
    for (int y = height - 1; y >= 0; --y) {
        const uchar* rgb = image_.constScanLine(y);
        const size_t at = out.size();
        out.resize(at + size_t(stride), '\0');
        char* p = out.data() + at;
        for (int x = 0; x < width; ++x, p += 3, rgb += 3) {
            // Each point is written as blue, green, red, the reverse of RGB888's order.
            p[0] = char(rgb[2]);
            p[1] = char(rgb[1]);
            p[2] = char(rgb[0]);
        }
    }
    return out;
}

bool RenderTab::savePictureTo(const QString& path) {
    if (image_.isNull()) return false;
    std::string bytes;
    // Any name not ending in .png, whatever its case, is saved as BMP, even without a .bmp ending.
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        bytes = engineBitmap();
        if (bytes.empty()) {
            window_.showStatus(QStringLiteral("Image non enregistrée : trop grande pour un fichier "
                                              "BMP ; enregistrez-la en PNG"));
            window_.showError(kOverflow, QStringLiteral("Image trop grande pour un fichier BMP"));
            return false;
        }
    } else {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The view's image is the same picture as image_, set together with it in the success
        // closure.
        view_->image().save(&buffer, "PNG");
        bytes.assign(png.constData(), size_t(png.size()));
    }
    // textFile_ is passed as the input so that the picture is never saved over the text it was
    // painted from.
    return window_.saveDocument(path, bytes, QStringLiteral("Image enregistrée"),
                                QStringLiteral("Image non enregistrée"), textFile_);
}

void RenderTab::save() {
    // completeBaseName drops only the last suffix: "notes.v2.txt" suggests "notes.v2.bmp".
    QString base = QFileInfo(textFile_).completeBaseName();
    if (base.isEmpty()) base = QStringLiteral("image");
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
    // Step 0 resets the zoom to 1, a positive step doubles it and a negative one halves it, never
    // below 1: 3 gives 6 or 1. PixelView caps it at 32, so doubling 32 stays 32.
    view_->setZoom(step == 0 ? 1 : step > 0 ? z * 2 : std::max(1, z / 2));
    window_.showStatus(QStringLiteral("Zoom %1×").arg(view_->zoom()));
}

} // namespace glw::app
