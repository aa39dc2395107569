/*
 * Runs the image tab: its controls hold the conversion settings, and each change goes through
 * settingsChanged, which records an undo step, stores the preferences and asks runs_ for a new
 * preview. The preview job fills Collected on a LatestRun and hands back a closure that calls
 * showRows, which fills rows_ and totalRows_ and carries out a save that was waiting in
 * pendingSave_. Saving writes rows_ directly, unless the preview was cut short (totalRows_
 * nonzero). In that case, and for HTML and PNG, writeWholeText converts again on saves_ through
 * writeTextFile, writeHtmlPage or writePngPicture, each of which commits its OutputFile only on
 * success. Folder conversions go to FolderBatch, and its report comes back through
 * showFolderReport.
 */
#include "image_tab.h"

#include "crop_view.h"
#include "flow_layout.h"
#include "folder_batch.h"
#include "main_window.h"
#include "ramps.h"
#include "text_view.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/output_file.h"
#include "glw/text_art.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

namespace glw::app {

namespace {

// The styles of the style box: label, the engine's name.
struct StyleChoice {
    const char* label;
    // The engine's style name, kept as the item's data; the empty one is the classic text, which
    // updateToneControls and runSettings test with isEmpty.
    const char* style;
    // The tooltip of the item itself, apart from the box's own tooltip.
    const char* tip;
};

// The box lists these in this order; index 0, Classique, is the fallback when findData finds no
// stored style.
const StyleChoice kStyles[] = {
    {"Classique", "", "Le texte du moteur : chaque point choisit son caractère par sa luminosité"},
    {"Rampe", "ramp", "Chaque caractère de la rampe a sa juste part des niveaux"},
    {"Tramé", "dither", "La rampe, l'erreur de chaque point répartie sur ses voisins"},
    {"Formes", "shape", "Le caractère dont le dessin ressemble le plus à chaque case"},
};

// The four tone boxes differ only in range, step, start value and tip; all show two decimals.
QDoubleSpinBox* makeToneBox(QWidget* parent, double low, double high, double step, double value,
                            const QString& tip) {
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(low, high);
    box->setDecimals(2);
    box->setSingleStep(step);
    box->setValue(value);
    box->setToolTip(tip);
    return box;
}

// The rows as they come from the engine, while the run is the newest.
// The rows of a preview, up to kPreviewCharacters characters: a grid
// larger than that (4000 columns of a tall picture) is shown in part, and
// saved whole by a conversion of its own straight into the file.
struct Collected {
    // Held by reference, so a Collected must not outlive the WriteControl it was built with.
    const WriteControl& control;
    std::vector<std::string> rows;
    int64_t characters = 0;
    // The grid's full row count as the engine last reported it; the preview shows it only when the
    // rows were cut short.
    int totalRows = 0;
    // Set only when the character bound, not a stop, ended the run; requestConversion then shows
    // the rows it has even though the render call failed.
    bool bounded = false;
    static int onRow(void* user, int32_t row, int32_t rows, const char* text, int32_t length,
                     const int32_t*, int32_t columns) {
        auto& c = *static_cast<Collected*>(user);
        // The row is kept as the engine's UTF-8 bytes; columns, not length, is what counts toward
        // the bound.
        c.rows.emplace_back(text, static_cast<size_t>(length));
        c.totalRows = rows;
        c.characters += columns;
        c.control.progress(row + 1, rows);
        // A stop returns before bounded can be set, so a cancelled preview is never taken for a
        // partial one.
        if (c.control.stopped()) return 1;
        // The next row is assumed to be as wide as this one, and the last row never sets bounded.
        // If the bound were 10000 with 4000 columns, row 1 gives 4000 + 4000 = 8000, which is
        // within it, and row 2 gives 8000 + 4000 = 12000, which is over, so two rows are kept.
        if (row + 1 < rows && c.characters + columns > kPreviewCharacters) {
            c.bounded = true;
            // Returning nonzero ends the conversion, so the render call reports failure; callers
            // check bounded before treating that as an error.
            return 1;
        }
        return 0;
    }
};

// The options of a run of the settings.
glw_render_options optionsOf(const RunSettings& set) {
    // Value-initialised, so every field not set here (colours, remember) starts at zero; callers
    // set those afterwards.
    glw_render_options options{};
    options.columns = set.columns;
    options.heightFactor = set.deform;
    // These pointers point into set's strings, so set must outlive both the options and the render
    // call that reads them.
    options.ramp = set.ramp.c_str();
    options.style = set.style.c_str();
    options.brightness = set.brightness;
    options.contrast = set.contrast;
    options.gamma = set.gamma;
    options.autoLevels = set.autoLevels ? 1 : 0;
    options.invert = set.invert ? 1 : 0;
    options.sharpen = set.sharpen;
    // An empty family is passed as a null pointer, not as an empty string.
    options.font = set.font.empty() ? nullptr : set.font.c_str();
    options.cropX = set.cropX;
    options.cropY = set.cropY;
    options.cropWidth = set.cropWidth;
    options.cropHeight = set.cropHeight;
    return options;
}

// Writes each row of a conversion to a file as it comes: Windows-1252 and
// CR LF, or UTF-8 and LF.
struct Streamed {
    const WriteControl& control;
    OutputFile& out;
    bool utf8;
    int64_t bytes = 0;
    // Checked first by writeTextFile: a failed write also makes the render call fail, and err
    // would not say why.
    std::string failure; // a write that failed, in French
    std::string line;
    static int onRow(void* user, int32_t row, int32_t rows, const char* text, int32_t length,
                     const int32_t*, int32_t) {
        auto& s = *static_cast<Streamed*>(user);
        const std::string_view utf8(text, static_cast<size_t>(length));
        // A row kept in UTF-8 ends in LF; otherwise it is converted to Windows-1252 and ends in CR
        // LF, the same pair of choices textBytes makes.
        s.line = s.utf8 ? std::string(utf8) + "\n" : utf8ToCp1252(utf8) + "\r\n";
        try {
            s.out.write(s.line);
        } catch (const BasicError& e) {
            // The write's French message is kept and the run stopped; nothing more is written
            // after a failed row.
            s.failure = e.what();
            return 1;
        }
        // Counted only after a successful write, line ends included, for the size in the saved
        // message.
        s.bytes += static_cast<int64_t>(s.line.size());
        s.control.progress(row + 1, rows);
        return s.control.stopped() ? 1 : 0;
    }
};

// The control of a job that LatestRun runs.
WriteControl controlOf(const LatestRun::Control& control) {
    // Both lambdas capture control by reference, so the result is valid only while the job call
    // that received control is running.
    return WriteControl{[&control] { return control.stopped(); },
                        [&control](double done, double total) { control.progress(done, total); }};
}

// Fails on the first code point that cp1252FromCodePoint cannot map; no rows, or empty rows, give
// true.
bool allIn1252(const std::vector<std::string>& rows) {
    for (const std::string& row : rows)
        for (char32_t c : utf8ToUtf32(row))
            if (cp1252FromCodePoint(c) < 0) return false;
    return true;
}

} // namespace

// Each row written to the file as it comes, in the code page of its
// characters (the ramp's, or printable ASCII).
WriteOutcome writeTextFile(const EngineApi& api, const WriteControl& control,
                           const RunSettings& set, const std::string& target) {
    const QString path = QString::fromStdString(target);
    bool utf8 = false;
    // The encoding is chosen from the ramp before any row exists, because rows reach the file as
    // they come and the file cannot switch encoding midway. The classic style (empty) always stays
    // in Windows-1252.
    if (!set.style.empty())
        for (const char32_t c : utf8ToUtf32(set.ramp))
            utf8 = utf8 || cp1252FromCodePoint(c) < 0;
    WriteOutcome outcome;
    // Committed only on the success branch; every other branch returns with out left uncommitted.
    OutputFile out(target);
    Streamed streamed{control, out, utf8, 0, {}, {}};
    const glw_render_options options = optionsOf(set);
    glw_error err{};
    const bool ok = api.glw_RenderTextSized(set.picture.c_str(), nullptr, 0, &options,
                                            sizeof options, &Streamed::onRow, &streamed, &err) != 0;
    if (!streamed.failure.empty()) {
        outcome.number = kPathFileAccess;
        outcome.failure = streamed.failure;
    } else if (!ok && !control.stopped()) {
        outcome.number = err.number;
        outcome.failure = err.description;
    } else if (ok) {
        // Committed after the last row only, so a stop or a failure partway never completes the
        // target.
        out.commit();
        outcome.saved = QStringLiteral("Texte enregistré : %1 (%2 octets)%3")
                            .arg(path)
                            .arg(streamed.bytes)
                            .arg(utf8 ? QStringLiteral(" — en UTF-8 avec des fins de ligne LF : la "
                                                       "rampe a des caractères que Windows-1252 "
                                                       "n'a pas")
                                      : QString());
    }
    return outcome;
}

WriteOutcome writeHtmlPage(const EngineApi& api, const WriteControl& control,
                           const RunSettings& set, const std::string& target, bool colour,
                           const std::string& title) {
    const QString path = QString::fromStdString(target);
    // The rows with their cells' colours, gathered whole: a page is
    // bounded as glw bounds it.
    struct Gathered {
        const WriteControl& control;
        Art art;
        int64_t tooLarge = 0;
        static int onRow(void* user, int32_t y, int32_t rows, const char* text, int32_t length,
                         const int32_t* colours, int32_t columns) {
            auto& g = *static_cast<Gathered*>(user);
            // Checked on the first row, before anything is kept: for example 2000 rows of 4000
            // columns give 8,000,000 cells, which are refused at once if over kMaxArtCharacters.
            if (y == 0 && int64_t{rows} * columns > kMaxArtCharacters) {
                g.tooLarge = int64_t{rows} * columns;
                return 1;
            }
            Art line = artFromText(std::string(text, static_cast<size_t>(length)));
            // An empty row gives no line from artFromText; an empty one is added so that lines[0]
            // exists below.
            if (line.lines.empty()) line.lines.emplace_back();
            // Bounded by both the row's cells and columns, so a row shorter or longer than the
            // colour array stays in range; without colours the cells keep artFromText's defaults.
            if (colours)
                for (size_t x = 0; x < line.lines[0].size() && x < size_t(columns); ++x)
                    line.lines[0][x].colour = rgbOfColour(colours[x]);
            g.art.lines.push_back(std::move(line.lines[0]));
            g.control.progress(y + 1, rows);
            return g.control.stopped() ? 1 : 0;
        }
    } gathered{control, {}};
    glw_render_options options = optionsOf(set);
    // The engine is asked for colours only for a colour page.
    options.colours = colour ? 1 : 0;
    glw_error err{};
    const bool ok = api.glw_RenderTextSized(set.picture.c_str(), nullptr, 0, &options,
                                            sizeof options, &Gathered::onRow, &gathered, &err) != 0;
    WriteOutcome outcome;
    // Tested before ok, because stopping for size also made the render call fail.
    if (gathered.tooLarge) {
        outcome.number = kOutOfMemory;
        outcome.failure = "une page vaut pour " + std::to_string(kMaxArtCharacters) +
                          " caractères au plus, et ce texte en aurait " +
                          std::to_string(gathered.tooLarge) + " : réduisez la largeur";
    } else if (!ok && !control.stopped()) {
        outcome.number = err.number;
        outcome.failure = err.description;
    } else if (ok) {
        // The file is opened only after a successful conversion, so a failed or stopped one leaves
        // the target untouched. A BasicError thrown by a write reaches writeWholeText, which
        // reports it, and page is never committed.
        OutputFile page(target);
        renderHtml(gathered.art, title, colour, set.invert,
                   [&page](std::string_view bytes) { page.write(bytes); });
        page.commit();
        outcome.saved = QStringLiteral("Page HTML enregistrée : %1").arg(path);
    }
    return outcome;
}

WriteOutcome writePngPicture(const EngineApi& api, const WriteControl& control,
                             const RunSettings& set, const std::string& target, const QFont& font) {
    const QString path = QString::fromStdString(target);
    // The PNG reuses the preview's Collected, so a picture is limited to kPreviewCharacters just
    // as the preview is.
    Collected rows{control, {}};
    const glw_render_options options = optionsOf(set);
    glw_error err{};
    const bool ok = api.glw_RenderTextSized(set.picture.c_str(), nullptr, 0, &options,
                                            sizeof options, &Collected::onRow, &rows, &err) != 0;
    WriteOutcome outcome;
    // Checked before ok: the bound stopped the run, which also made the render call fail.
    if (rows.bounded) {
        outcome.number = kOutOfMemory;
        outcome.failure = "une image vaut pour " + std::to_string(kPreviewCharacters) +
                          " caractères au plus : réduisez la largeur";
        return outcome;
    }
    // A stopped run returns an empty outcome, which writeWholeText takes as a cancel.
    if (!ok) {
        if (!control.stopped()) {
            outcome.number = err.number;
            outcome.failure = err.description;
        }
        return outcome;
    }
    // Each character in a cell of the font's advance and line height.
    const QFontMetrics metrics(font);
    // At least 1 pixel each way, so a zero metric cannot give a zero-sized cell or image.
    const int cellWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    const int cellHeight = std::max(1, metrics.lineSpacing());
    int columns = 0;
    // The width is counted in code points, not bytes: a row holding "é#" is 3 bytes but 2 cells.
    // The widest row sets the image width.
    for (const std::string& row : rows.rows)
        columns = std::max(columns, int(utf8ToUtf32(row).size()));
    // For example 100 columns with 10-pixel cells give 1000 pixels; with no rows the image is
    // still 1 × 1 pixel.
    QImage image(std::max(1, columns * cellWidth), std::max(1, int(rows.rows.size()) * cellHeight),
                 QImage::Format_RGB32);
    // QImage is null when it could not allocate pixels, for example for a very large grid.
    if (image.isNull()) {
        outcome.number = kOutOfMemory;
        outcome.failure = "pas assez de mémoire pour l'image";
        return outcome;
    }
    // Invert swaps the background and ink, as it swaps them in the HTML page.
    image.fill(set.invert ? Qt::black : Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(set.invert ? Qt::white : Qt::black);
    for (size_t y = 0; y < rows.rows.size(); ++y) {
        const std::u32string line = utf8ToUtf32(rows.rows[y]);
        // Each character is centred in its own cell, so the grid stays aligned even when the
        // font's glyphs differ in width.
        for (size_t x = 0; x < line.size(); ++x)
            painter.drawText(QRect(int(x) * cellWidth, int(y) * cellHeight, cellWidth, cellHeight),
                             Qt::AlignCenter, QString::fromStdU32String(line.substr(x, 1)));
    }
    painter.end();
    // The PNG is encoded into memory first, so the target is opened only once the bytes exist.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    OutputFile out(target);
    out.write(png.constData(), size_t(png.size()));
    out.commit();
    outcome.saved = QStringLiteral("Image PNG enregistrée : %1").arg(path);
    return outcome;
}

// Every control starts from the stored preferences; signals are connected only at the end, so
// setting them here records no undo step and starts no run.
ImageTab::ImageTab(MainWindow& window) : Tab(window) {
    Preferences& prefs = window.preferences();
    name_ = new QLabel(QStringLiteral("Aucune image"), this);
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* open = new QPushButton(QStringLiteral("Ouvrir une image…"), this);
    connect(open, &QPushButton::clicked, this, [this] {
        // An empty path, meaning nothing was chosen, opens nothing.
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
    // With keyboard tracking, valueChanged fires on each typed digit, so each keystroke records a
    // step and restarts the preview.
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

    style_ = new QComboBox(this);
    for (const StyleChoice& c : kStyles) {
        // The item data is the engine's style name, which settings(), runSettings() and
        // updateToneControls read back with currentData.
        style_->addItem(QString::fromUtf8(c.label), QString::fromUtf8(c.style));
        style_->setItemData(style_->count() - 1, QString::fromUtf8(c.tip), Qt::ToolTipRole);
    }
    // findData gives -1 for a stored style that is not in the list, so max selects Classique.
    style_->setCurrentIndex(std::max(0, style_->findData(prefs.style())));
    style_->setToolTip(QStringLiteral("Classique : le texte publié du moteur, en Windows-1252 ; "
                                      "les autres styles cherchent la ressemblance et acceptent "
                                      "toute rampe Unicode"));
    brightness_ = makeToneBox(this, -1, 1, 0.05, prefs.brightness(),
                              QStringLiteral("Luminosité, de -1 à 1 (0 : telle quelle)"));
    contrast_ = makeToneBox(this, 0.1, 5, 0.1, prefs.contrast(),
                            QStringLiteral("Contraste (1 : tel quel)"));
    gamma_ = makeToneBox(this, 0.1, 5, 0.1, prefs.gamma(), QStringLiteral("Gamma (1 : tel quel)"));
    sharpen_ = makeToneBox(this, 0, 10, 0.5, prefs.sharpen(),
                           QStringLiteral("Netteté, de 0 (aucune) à 10"));
    levels_ = new QCheckBox(QStringLiteral("Niveaux auto"), this);
    levels_->setChecked(prefs.autoLevels());
    levels_->setToolTip(QStringLiteral("Les niveaux de l'image étirés de 0 à 255"));
    invert_ = new QCheckBox(QStringLiteral("Inverser"), this);
    invert_->setChecked(prefs.invert());
    invert_->setToolTip(QStringLiteral("Caractères clairs sur fond sombre"));
    font_ = new QFontComboBox(this);
    // Only monospaced families are offered.
    font_->setFontFilters(QFontComboBox::MonospacedFonts);
    font_->setCurrentFont(QFont(prefs.shapeFont()));
    font_->setToolTip(QStringLiteral("Formes : la police dont les caractères sont comparés à "
                                     "l'image ; l'aperçu s'affiche dans cette police"));
    fontLabel_ = new QLabel(QStringLiteral("Police :"), this);
    fontLabel_->setBuddy(font_);

    // Every control in rows that wrap: one or two rows on a wide window,
    // more on a small screen, none of them out of sight.
    auto* controls = new FlowBox(this);
    // The label is stored on its control as the property glwLabel, so updateToneControls can
    // enable and disable the two together.
    const auto labelled = [this](const char* text, QWidget* control) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(control);
        control->setProperty("glwLabel", QVariant::fromValue<QWidget*>(l));
        return l;
    };
    controls->addGroup({open});
    controls->addGroup({labelled("Largeur :", columns_), columns_});
    controls->addGroup({labelled("Facteur de hauteur :", height_), height_});
    controls->addGroup({labelled("Rampe :", ramp_), ramp_});
    controls->addGroup({labelled("Style :", style_), style_});
    controls->addGroup({fontLabel_, font_});
    const std::pair<const char*, QDoubleSpinBox*> tones[] = {{"Luminosité :", brightness_},
                                                             {"Contraste :", contrast_},
                                                             {"Gamma :", gamma_},
                                                             {"Netteté :", sharpen_}};
    for (const auto& [label, box] : tones)
        controls->addGroup({labelled(label, box), box});
    controls->addGroup({levels_, invert_});

    view_ = makeTextView(this, QStringLiteral("Ouvrez une image (Ctrl+O) ou déposez-la dans la "
                                              "fenêtre : son texte ASCII s'affiche ici."));
    // Beside the text, the picture on which a drag chooses the part to
    // convert.
    cropView_ = new CropView(this);
    cropLabel_ = new QLabel(this);
    cropLabel_->setWordWrap(true);
    wholePicture_ = new QPushButton(QStringLiteral("Image &entière"), this);
    wholePicture_->setToolTip(QStringLiteral("Convertit de nouveau toute l'image"));
    auto* cropPanel = new QWidget(this);
    cropPanel->setFixedWidth(180);
    auto* cropColumn = new QVBoxLayout(cropPanel);
    cropColumn->setContentsMargins(0, 0, 0, 0);
    cropColumn->addWidget(cropView_, 1);
    cropColumn->addWidget(cropLabel_);
    cropColumn->addWidget(wholePicture_);
    // The picture keeps its proportions; what room is left goes below.
    cropColumn->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(cropPanel);
    body->addWidget(view_, 1);
    auto* info = new QHBoxLayout;
    info->addWidget(name_, 1);
    info->addWidget(size_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(controls);
    layout->addLayout(info);
    layout->addLayout(body, 1);
    // Run once before any picture is open: the crop label stays empty, and the tone controls
    // follow the chosen style from the start.
    updateCropControls();
    updateToneControls();

    // A LatestRun of its own for whole-file writes, kept apart from runs_, which carries the
    // previews.
    saves_ = std::make_unique<LatestRun>(window, QStringLiteral("enregistrement"),
                                         QStringLiteral("Enregistrement"),
                                         QStringLiteral("Enregistrement annulé : le fichier "
                                                        "d'avant n'a pas changé."));
    folders_ = std::make_unique<FolderBatch>(window);
    connect(folders_.get(), &FolderBatch::finished, this, &ImageTab::showFolderReport);
    undo_ = new QUndoStack(this);
    // The baseline against which the first change is compared in settingsChanged; taken after
    // every control has its stored value.
    recorded_ = settings();
    runs_ =
        std::make_unique<LatestRun>(window, QStringLiteral("apercu"), QStringLiteral("Conversion"),
                                    QStringLiteral("Conversion annulée."));
    connect(runs_.get(), &LatestRun::cancelled, this, &ImageTab::conversionCancelled);
    connect(columns_, &QSpinBox::valueChanged, this, &ImageTab::settingsChanged);
    connect(height_, &QDoubleSpinBox::valueChanged, this, &ImageTab::settingsChanged);
    onRampChanged(ramp_, this, [this] { settingsChanged(); });
    // The enabled controls are updated before the change is recorded and converted, so the view's
    // font follows the new style.
    connect(style_, &QComboBox::currentIndexChanged, this, [this] {
        updateToneControls();
        settingsChanged();
    });
    for (QDoubleSpinBox* box : {brightness_, contrast_, gamma_, sharpen_})
        connect(box, &QDoubleSpinBox::valueChanged, this, &ImageTab::settingsChanged);
    for (QCheckBox* box : {levels_, invert_})
        connect(box, &QCheckBox::toggled, this, &ImageTab::settingsChanged);
    connect(font_, &QFontComboBox::currentFontChanged, this, [this] {
        updateToneControls();
        settingsChanged();
    });
    connect(cropView_, &CropView::cropDragged, this, &ImageTab::setCrop);
    // An empty rectangle stands for the whole picture throughout the crop code.
    connect(wholePicture_, &QPushButton::clicked, this, [this] { setCrop({}); });
}

namespace {

// The setting that changed between two settings, by name for the menu
// ("Annuler la largeur"); empty when several did.
QString changedSetting(const ImageSettings& a, const ImageSettings& b) {
    // For example, only the width differing gives "la largeur"; width and ramp differing give an
    // empty string, which SettingsStep shows as "les réglages" and never merges.
    QStringList names;
    if (a.columns != b.columns) names << QStringLiteral("la largeur");
    if (a.height != b.height) names << QStringLiteral("le facteur de hauteur");
    if (a.ramp != b.ramp) names << QStringLiteral("la rampe");
    if (a.style != b.style) names << QStringLiteral("le style");
    if (a.brightness != b.brightness) names << QStringLiteral("la luminosité");
    if (a.contrast != b.contrast) names << QStringLiteral("le contraste");
    if (a.gamma != b.gamma) names << QStringLiteral("le gamma");
    if (a.sharpen != b.sharpen) names << QStringLiteral("la netteté");
    if (a.levels != b.levels) names << QStringLiteral("les niveaux auto");
    if (a.invert != b.invert) names << QStringLiteral("l'inversion");
    if (a.font != b.font) names << QStringLiteral("la police");
    if (a.crop != b.crop) names << QStringLiteral("le recadrage");
    return names.size() == 1 ? names.front() : QString();
}

class SettingsStep : public QUndoCommand {
public:
    SettingsStep(ImageTab& tab, ImageSettings before, ImageSettings after, QString text)
        : tab_(tab), before_(std::move(before)), after_(std::move(after)) {
        // setting_ keeps the raw name, empty when several settings changed, because mergeWith
        // tests for that.
        setText(text.isEmpty() ? QStringLiteral("les réglages") : text);
        setting_ = text;
    }
    // applySettings sets applying_, so applying a step records no new one.
    void undo() override { tab_.applySettings(before_); }
    void redo() override {
        // Pushed once the controls already show it.
        if (first_) {
            first_ = false;
            return;
        }
        tab_.applySettings(after_);
    }
    // Every step shares one id, so QUndoStack offers each new step to the previous one's
    // mergeWith.
    int id() const override { return 1; }
    // Steps of one control in a row (a spin box's arrow held) are one; each
    // drag of a crop is a step of its own.
    bool mergeWith(const QUndoCommand* other) override {
        // The cast relies on SettingsStep being the only command in this file that returns id 1.
        const auto* next = static_cast<const SettingsStep*>(other);
        // Holding the width arrow from 80 to 82 pushes two steps that merge into one step from 80
        // to 82. A step over several settings, or any crop, stays separate.
        if (setting_.isEmpty() || next->setting_ != setting_ ||
            setting_ == QStringLiteral("le recadrage"))
            return false;
        // before_ stays, so undoing the merged step goes back past the whole run of changes.
        after_ = next->after_;
        return true;
    }

private:
    ImageTab& tab_;
    ImageSettings before_, after_;
    QString setting_;
    bool first_ = true;
};

} // namespace

// The crop comes from crop_, not from a control; this snapshot is what recorded_ and the undo
// steps compare.
ImageSettings ImageTab::settings() const {
    ImageSettings s;
    s.columns = columns_->value();
    s.height = height_->value();
    s.ramp = currentRamp(ramp_);
    s.style = style_->currentData().toString();
    s.brightness = brightness_->value();
    s.contrast = contrast_->value();
    s.gamma = gamma_->value();
    s.sharpen = sharpen_->value();
    s.levels = levels_->isChecked();
    s.invert = invert_->isChecked();
    s.font = font_->currentFont().family();
    s.crop = crop_;
    return s;
}

void ImageTab::applySettings(const ImageSettings& s) {
    // Keeps settingsChanged from pushing a step while an undo or redo is itself being applied.
    applying_ = true;
    const QList<QWidget*> controls = {columns_, height_,  ramp_,   style_,  brightness_, contrast_,
                                      gamma_,   sharpen_, levels_, invert_, font_};
    // Blocked so the eleven setters do not each call settingsChanged and start a run; one call at
    // the end does it.
    for (QWidget* w : controls)
        w->blockSignals(true);
    columns_->setValue(s.columns);
    height_->setValue(s.height);
    setCurrentRamp(ramp_, s.ramp);
    // A style not in the box falls back to the first item, as at construction.
    style_->setCurrentIndex(std::max(0, style_->findData(s.style)));
    brightness_->setValue(s.brightness);
    contrast_->setValue(s.contrast);
    gamma_->setValue(s.gamma);
    sharpen_->setValue(s.sharpen);
    levels_->setChecked(s.levels);
    invert_->setChecked(s.invert);
    font_->setCurrentFont(QFont(s.font));
    for (QWidget* w : controls)
        w->blockSignals(false);
    // A crop that does not fit the current picture, such as one recorded before another picture
    // was opened, becomes the whole picture.
    crop_ = cropInPicture(s.crop);
    updateCropControls();
    updateToneControls();
    // With applying_ still set, this updates recorded_ and the preferences and requests a
    // conversion, but pushes nothing.
    settingsChanged();
    applying_ = false;
}

void ImageTab::resetSettings() {
    // Default-constructed settings are the defaults; when nothing differs, no step is pushed.
    const ImageSettings defaults, before = settings();
    if (before == defaults) return;
    // Applied before the push: the step's first redo is skipped, and applySettings has already set
    // recorded_ to the defaults, so no second step follows.
    applySettings(defaults);
    undo_->push(
        new SettingsStep(*this, before, defaults, QStringLiteral("les réglages par défaut")));
}

ImageTab::~ImageTab() {
    // Stops every run while the members that the jobs report to still exist.
    stopAll();
}

void ImageTab::stopAll() {
    runs_->stopAll();
    // The pictures being converted are left unwritten; complete ones stay.
    folders_->stop();
    // A text being saved whole is left unsaved: the older file stays.
    saves_->stopAll();
}

void ImageTab::updateToneControls() {
    // The tone controls belong to the likeness styles; the classic text is
    // the engine's published conversion, which has none.
    const bool styled = !style_->currentData().toString().isEmpty();
    // levels_ and invert_ have no glwLabel property, so the label lookup gives null for them and
    // only the box changes.
    for (QWidget* w : std::initializer_list<QWidget*>{brightness_, contrast_, gamma_, sharpen_,
                                                      levels_, invert_}) {
        w->setEnabled(styled);
        if (QWidget* label = w->property("glwLabel").value<QWidget*>()) label->setEnabled(styled);
    }
    // The font belongs to the shape style, and the preview shows the
    // characters in the font they were chosen for.
    const bool shapes = style_->currentData().toString() == QStringLiteral("shape");
    font_->setEnabled(shapes);
    fontLabel_->setEnabled(shapes);
    setTextViewFamily(view_, shapes ? font_->currentFont().family() : QString());
}

QRect ImageTab::cropInPicture(const QRect& crop) const {
    // Gives a null rectangle, meaning the whole picture, when there is no crop or no picture. For
    // an 800 × 600 picture, (0, 0, 800, 600) is the whole picture and gives null; (700, 500, 200,
    // 200) goes past the edge and also gives null; (10, 10, 100, 50) is kept.
    if (crop.isNull() || pictureSize_.isEmpty()) return {};
    const QRect whole(QPoint(0, 0), pictureSize_);
    if (crop == whole || !whole.contains(crop)) return {};
    return crop;
}

void ImageTab::setCrop(const QRect& crop) {
    const QRect kept = cropInPicture(crop);
    // Compared after normalising, so re-dragging the same part or asking for the whole picture
    // twice records no step and starts no run.
    if (kept == crop_) return;
    crop_ = kept;
    updateCropControls();
    settingsChanged();
}

void ImageTab::updateCropControls() {
    cropView_->setCrop(crop_);
    // Only an actual crop makes « Image entière » useful.
    wholePicture_->setEnabled(!crop_.isNull());
    if (picture_.isEmpty())
        cropLabel_->setText(QString());
    else if (crop_.isNull())
        cropLabel_->setText(
            QStringLiteral("Glissez sur l'image pour n'en convertir qu'une partie."));
    else
        cropLabel_->setText(QStringLiteral("Partie de %1 × %2 points, à %3, %4")
                                .arg(crop_.width())
                                .arg(crop_.height())
                                .arg(crop_.x())
                                .arg(crop_.y()));
}

void ImageTab::settingsChanged() {
    const ImageSettings now = settings();
    // A step is pushed only for a real change outside applySettings; recorded_ follows the
    // controls either way, so the next step starts from here.
    if (!applying_ && now != recorded_)
        undo_->push(new SettingsStep(*this, recorded_, now, changedSetting(recorded_, now)));
    recorded_ = now;
    Preferences& prefs = window_.preferences();
    prefs.setColumns(columns_->value());
    prefs.setHeightFactor(height_->value());
    prefs.setRamp(currentRamp(ramp_));
    prefs.setStyle(style_->currentData().toString());
    prefs.setBrightness(brightness_->value());
    prefs.setContrast(contrast_->value());
    prefs.setGamma(gamma_->value());
    prefs.setSharpen(sharpen_->value());
    prefs.setAutoLevels(levels_->isChecked());
    prefs.setInvert(invert_->isChecked());
    prefs.setShapeFont(font_->currentFont().family());
    // Every change, including an undo, starts a new preview.
    requestConversion();
}

bool ImageTab::openPicture(const QString& path) {
    const std::string file = path.toStdString();
    int32_t w = 0, h = 0;
    glw_error err{};
    // The engine is asked for the size first; on failure or an empty size nothing about the
    // current picture changes.
    if (window_.api().glw_PictureSize(file.c_str(), &w, &h, &err) != 0 || w <= 0 || h <= 0) {
        // A zero error number means the engine succeeded but gave a size of zero, which is
        // reported as an empty picture with kInvalidPicture.
        const QString why =
            err.number ? QString::fromUtf8(err.description) : QStringLiteral("image vide");
        window_.showStatus(
            QStringLiteral("Image refusée : %1 (%2)").arg(why, QFileInfo(path).fileName()));
        window_.showError(err.number ? err.number : kInvalidPicture,
                          why + QStringLiteral("\n") + path);
        return false;
    }
    picture_ = path;
    pictureSize_ = QSize(w, h);
    // The view's picture, read small (a JPEG decodes at a fraction of its
    // size), its pixels as the engine reads them (no turn from its tags).
    QImageReader reader(path);
    reader.setAutoTransform(false);
    // When the reader cannot give a size, the engine's size is used instead.
    const QSize full = reader.size().isValid() ? reader.size() : pictureSize_;
    // Fitted into 360 × 270 and used only when smaller: 4000 × 3000 is read at 360 × 270, while
    // 200 × 100 would fit as 360 × 180, which is wider, so it is read at full size.
    const QSize small = full.scaled(360, 270, Qt::KeepAspectRatio);
    if (small.width() < full.width() && !small.isEmpty()) reader.setScaledSize(small);
    // The crop view gets the engine's size, the one in which crops are checked by cropInPicture.
    cropView_->setPicture(reader.read(), pictureSize_);
    // A crop belongs to its picture: the next one is converted whole, and
    // that is no step to undo.
    crop_ = {};
    // Taken after the crop is cleared, so clearing it is not an undoable step.
    recorded_ = settings();
    updateCropControls();
    name_->setText(
        QStringLiteral("%1 — %2 × %3 points").arg(QFileInfo(path).fileName()).arg(w).arg(h));
    // The previous picture's rows are dropped, so save, copy and print cannot act on them while
    // the new preview runs.
    rows_.clear();
    view_->clear();
    emit actionsChanged();
    requestConversion();
    return true;
}

RunSettings ImageTab::runSettings() const {
    const std::string style = style_->currentData().toString().toStdString();
    const bool styled = !style.empty();
    // Hidden controls do not reach the engine: the classic style gets zero tones and no levels or
    // inversion, and a font is passed only for the shape style. The crop is all zeros when there
    // is none.
    return RunSettings{picture_.toStdString(),
                       currentRamp(ramp_).toStdString(),
                       style,
                       style == "shape" ? font_->currentFont().family().toStdString() : "",
                       columns_->value(),
                       height_->value(),
                       styled ? brightness_->value() : 0,
                       styled ? contrast_->value() : 0,
                       styled ? gamma_->value() : 0,
                       styled ? sharpen_->value() : 0,
                       styled && levels_->isChecked(),
                       styled && invert_->isChecked(),
                       crop_.isNull() ? 0 : crop_.x(),
                       crop_.isNull() ? 0 : crop_.y(),
                       crop_.isNull() ? 0 : crop_.width(),
                       crop_.isNull() ? 0 : crop_.height()};
}

void ImageTab::requestConversion() {
    if (picture_.isEmpty()) return;
    // Everything the run needs, copied: the controls may change meanwhile.
    const RunSettings set = runSettings();
    const EngineApi* api = &window_.api();
    runs_->start([this, api, set](const LatestRun::Control& control) -> std::function<void()> {
        glw_render_options options = optionsOf(set);
        // A change of width or style renders the same picture again: its
        // decoded rows are kept in the engine for the next run.
        options.remember = 1;
        const WriteControl watched = controlOf(control);
        Collected collected{watched, {}};
        glw_error err{};
        const bool ok =
            api->glw_RenderTextSized(set.picture.c_str(), nullptr, 0, &options, sizeof options,
                                     &Collected::onRow, &collected, &err) != 0;
        // The run number travels to showRows and on to previewShown, so listeners can tell which
        // run produced the preview.
        const int run = control.run();
        // Rows are shown on success, or when the bound cut the run short and the user did not stop
        // it; a total of 0 marks a complete preview.
        if (ok || (collected.bounded && !control.stopped()))
            return [this, run, rows = std::move(collected.rows),
                    total = collected.bounded ? collected.totalRows : 0]() mutable {
                showRows(run, std::move(rows), total);
            };
        // err is copied into the closure, because the job's local err is gone when the closure
        // runs.
        return [this, err] {
            // A run the newest settings stopped never gets here.
            const QString why = err.number ? QStringLiteral("Erreur n°%1 : %2")
                                                 .arg(err.number)
                                                 .arg(QString::fromUtf8(err.description))
                                           : QStringLiteral("conversion interrompue");
            window_.showStatus(QStringLiteral("La conversion a échoué : %1").arg(why));
            if (err.number) window_.showError(err.number, QString::fromUtf8(err.description));
            // A save that was waiting for this preview is dropped along with it.
            pendingSave_.clear();
        };
    });
}

void ImageTab::showRows(int run, std::vector<std::string> rows, int totalRows) {
    rows_ = std::move(rows);
    totalRows_ = totalRows;
    const int lines = int(rows_.size());
    // The width is the first row's count of code points, not its bytes.
    const int width = lines ? int(utf8ToUtf32(rows_.front()).size()) : 0;
    setTextKeepingScroll(view_, shownText());
    size_->setText(
        QStringLiteral("%1 × %2 caractères").arg(width).arg(totalRows ? totalRows : lines));
    if (totalRows)
        window_.showStatus(QStringLiteral("Aperçu partiel : les %1 premières lignes sur %2 (%3 "
                                          "caractères au plus à l'écran) ; « Enregistrer » écrit "
                                          "le texte entier")
                               .arg(lines)
                               .arg(totalRows)
                               .arg(QLocale(QLocale::French).toString(kPreviewCharacters)));
    else
        window_.showStatus(QStringLiteral("Aperçu : %1 × %2 caractères (%3)")
                               .arg(width)
                               .arg(lines)
                               .arg(QFileInfo(picture_).fileName()));
    emit actionsChanged();
    emit previewShown(run);
    // A save asked for during the run is carried out on these rows. pendingSave_ is cleared before
    // the call, because saveTextTo may set it again while still busy.
    if (!pendingSave_.isEmpty()) {
        const QString path = pendingSave_;
        pendingSave_.clear();
        saveTextTo(path);
    }
}

// Rows are joined with LF and no final line end; the reserve counts one separator per row, one
// more than is needed.
QString ImageTab::shownText() const {
    std::string shown;
    size_t size = 0;
    for (const std::string& row : rows_)
        size += row.size() + 1;
    shown.reserve(size);
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (i) shown += '\n';
        shown += rows_[i];
    }
    return QString::fromStdString(shown);
}

bool ImageTab::textIsUtf8() const {
    // Decided from the rows themselves, unlike writeTextFile, which must decide from the ramp
    // before any row exists.
    return !allIn1252(rows_);
}

// All rows are either UTF-8 ending in LF or Windows-1252 ending in CR LF, never mixed; the last
// row also ends with its line end.
std::string ImageTab::textBytes() const {
    const bool utf8 = textIsUtf8();
    std::string bytes;
    for (const std::string& row : rows_) {
        if (utf8) {
            bytes += row;
            bytes += '\n';
        } else {
            bytes += utf8ToCp1252(row);
            bytes += "\r\n";
        }
    }
    return bytes;
}

bool ImageTab::saveTextTo(const QString& path) {
    // While a preview runs the save is deferred to showRows and reported as accepted, though
    // nothing is written yet.
    if (busy()) {
        pendingSave_ = path;
        window_.showStatus(QStringLiteral("Enregistrement à la fin de la conversion en cours…"));
        return true;
    }
    if (rows_.empty()) {
        window_.showStatus(QStringLiteral("Rien à enregistrer : ouvrez d'abord une image."));
        return false;
    }
    // A partial preview holds only part of the text, so the whole text is converted again straight
    // into the file.
    if (totalRows_) return saveWholeTextTo(path);
    const bool utf8 = textIsUtf8();
    if (!window_.saveDocument(path, textBytes(), QStringLiteral("Texte enregistré"),
                              QStringLiteral("Texte non enregistré"), picture_))
        return false;
    // The encoding note is appended to the status that saveDocument has just set.
    if (utf8)
        window_.showStatus(window_.statusText() +
                           QStringLiteral(" — en UTF-8 avec des fins de ligne LF : la rampe a des "
                                          "caractères que Windows-1252 n'a pas"));
    return true;
}

bool ImageTab::writeWholeText(const QString& path, const QString& notSaved, WriteJob job) {
    // Shows the reason both in the status bar and in an error box, with the caller's "not saved"
    // wording.
    const auto refuse = [this, notSaved](int number, const QString& why) {
        window_.showStatus(QStringLiteral("%1 : %2").arg(notSaved, why));
        window_.showError(number, why);
    };
    if (picture_.isEmpty()) {
        window_.showStatus(QStringLiteral("Rien à enregistrer : ouvrez d'abord une image."));
        return false;
    }
    const RunSettings set = runSettings();
    const std::string target = path.toStdString();
    try {
        // A BasicError from refuseSameFile stops the save before any run begins, and its number
        // and text are shown.
        refuseSameFile(set.picture, target);
    } catch (const BasicError& e) {
        refuse(e.number(), QString::fromUtf8(e.what()));
        return false;
    }
    // Everything is captured by value, because the job runs after this call has returned.
    saves_->start([this, set, target, path, refuse, job = std::move(job)](
                      const LatestRun::Control& control) -> std::function<void()> {
        WriteOutcome outcome;
        try {
            // A BasicError thrown inside the job, such as a failed write, becomes an ordinary
            // failure.
            outcome = job(controlOf(control), set, target);
        } catch (const BasicError& e) {
            outcome.number = e.number();
            outcome.failure = e.what();
        }
        // Cancelled: the older file, if any, stays as it was.
        if (outcome.failure.empty() && control.stopped()) return {};
        if (!outcome.failure.empty())
            return [refuse, outcome] {
                refuse(outcome.number, QString::fromStdString(outcome.failure));
            };
        // On success the file is remembered as recent, its message shown and wholeTextSaved
        // emitted.
        return [this, path, outcome] {
            window_.rememberFile(path);
            window_.showStatus(outcome.saved);
            emit wholeTextSaved(path);
        };
    });
    return true;
}

bool ImageTab::saveWholeTextTo(const QString& path) {
    // The shown rows are a part of the text: it is converted again, each row
    // written to the file as it comes.
    const EngineApi* api = &window_.api();
    return writeWholeText(
        path, QStringLiteral("Texte non enregistré"),
        [api](const WriteControl& control, const RunSettings& set, const std::string& target) {
            return writeTextFile(*api, control, set, target);
        });
}

bool ImageTab::exportHtmlTo(const QString& path, bool colour) {
    // The page title is the picture's file name, taken now, before the run.
    const std::string title = QFileInfo(picture_).fileName().toStdString();
    const EngineApi* api = &window_.api();
    return writeWholeText(path, QStringLiteral("Page non enregistrée"),
                          [api, colour, title](const WriteControl& control, const RunSettings& set,
                                               const std::string& target) {
                              return writeHtmlPage(*api, control, set, target, colour, title);
                          });
}

// The view's family at 16 pixels; the PNG export and folder runs both use it, so they draw alike.
QFont ImageTab::pngFont() const {
    QFont font = view_->font();
    font.setPixelSize(16);
    return font;
}

bool ImageTab::exportPngTo(const QString& path) {
    const QFont font = pngFont();
    const EngineApi* api = &window_.api();
    return writeWholeText(path, QStringLiteral("Image non enregistrée"),
                          [api, font](const WriteControl& control, const RunSettings& set,
                                      const std::string& target) {
                              return writePngPicture(*api, control, set, target, font);
                          });
}

bool ImageTab::convertFolder(const QString& folder, const QString& output, FolderFormat format) {
    QString refusal;
    // The refusal from FolderBatch::start is shown twice, in the status bar and in a message box.
    if (!folders_->start(folder, output, format, runSettings(), pngFont(), &refusal)) {
        window_.showStatus(QStringLiteral("Dossier non converti : %1").arg(refusal));
        showMessage(kIconExclamation, kButtonsOk, "Glyphwright",
                    QStringLiteral("Dossier non converti : %1").arg(refusal).toStdString());
        return false;
    }
    window_.showStatus(QStringLiteral("Conversion du dossier %1 vers %2…").arg(folder, output));
    return true;
}

void ImageTab::showFolderReport(const FolderReport& report) {
    const int written = int(report.written.size());
    // For example, a cancel after 3 of 10 pictures reads "3 fichier(s) complet(s) gardé(s) sur 10
    // image(s)".
    QString status =
        report.cancelled
            ? QStringLiteral("Conversion du dossier annulée : %1 fichier(s) complet(s) gardé(s) "
                             "sur %2 image(s)")
                  .arg(written)
                  .arg(report.pictures)
            : QStringLiteral("Dossier converti : %1 fichier(s) écrit(s) sur %2 image(s)")
                  .arg(written)
                  .arg(report.pictures);
    if (!report.failures.empty())
        status += QStringLiteral(", %1 en échec").arg(report.failures.size());
    window_.showStatus(status);
    if (report.failures.empty()) return;
    // Every failure named, up to a box's reasonable length.
    constexpr size_t kShown = 25;
    QString text = QStringLiteral("Ces images n'ont pas été converties :");
    // With 30 failures, 25 are listed, followed by "… et 5 autre(s)".
    for (size_t i = 0; i < report.failures.size() && i < kShown; ++i)
        text += QStringLiteral("\n• %1 : %2")
                    .arg(report.failures[i].picture, report.failures[i].reason);
    if (report.failures.size() > kShown)
        text += QStringLiteral("\n… et %1 autre(s)").arg(report.failures.size() - kShown);
    showMessage(kIconExclamation, kButtonsOk, "Glyphwright", text.toStdString());
}

void ImageTab::exportPng() {
    // The default name comes from the picture: "chat.jpg" gives "chat-texte.png", and with no
    // picture it is "image-texte.png".
    const QString base = QFileInfo(picture_).completeBaseName();
    const QString path = window_.askSavePath(
        QStringLiteral("Exporter en image PNG"),
        QStringLiteral("Image PNG (*.png);;Tous les fichiers (*)"),
        (base.isEmpty() ? QStringLiteral("image") : base) + QStringLiteral("-texte.png"));
    // An empty path, meaning the dialog was cancelled, exports nothing.
    if (!path.isEmpty()) exportPngTo(path);
}

void ImageTab::exportHtml(bool colour) {
    const QString base = QFileInfo(picture_).completeBaseName();
    const QString path = window_.askSavePath(
        colour ? QStringLiteral("Exporter en page HTML en couleur")
               : QStringLiteral("Exporter en page HTML"),
        QStringLiteral("Page HTML (*.html *.htm);;Tous les fichiers (*)"),
        (base.isEmpty() ? QStringLiteral("image") : base) + QStringLiteral(".html"));
    if (!path.isEmpty()) exportHtmlTo(path, colour);
}

void ImageTab::save() {
    // For example "chat.jpg" proposes "chat.txt"; saveTextTo decides whether the shown rows or a
    // new whole conversion are written.
    const QString base = QFileInfo(picture_).completeBaseName();
    const QString path = window_.askSavePath(
        QStringLiteral("Enregistrer le texte"),
        QStringLiteral("Texte ASCII (*.txt);;Tous les fichiers (*)"),
        (base.isEmpty() ? QStringLiteral("image") : base) + QStringLiteral(".txt"));
    if (!path.isEmpty()) saveTextTo(path);
}

void ImageTab::copy() {
    // Copies the shown text plus a final newline; for a partial preview only the shown rows are
    // copied.
    QGuiApplication::clipboard()->setText(shownText() + QLatin1Char('\n'));
    window_.showStatus(QStringLiteral("Texte copié dans le presse-papiers."));
}

void ImageTab::print() {
    if (!hasText()) return;
    // The print preview reads Windows-1252 alone: a character it lacks
    // would come out as "?".
    if (textIsUtf8()) {
        window_.showStatus(QStringLiteral("Impression impossible : le texte a des caractères que "
                                          "Windows-1252, l'encodage de l'aperçu avant impression, "
                                          "n'a pas ; choisissez une autre rampe"));
        return;
    }
    // Gets here only when every character has a Windows-1252 byte, so textBytes gives Windows-1252
    // with CR LF.
    window_.printText(textBytes());
}

void ImageTab::zoom(int step) {
    zoomTextView(view_, step);
}

} // namespace glw::app
