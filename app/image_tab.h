// Image -> texte: a picture, its live ASCII preview, save, copy and print.
// Every change of a setting (width, height factor, ramp, style, tone) starts
// a new run of the engine's picture to text in memory; the newest run wins
// and the runs it replaces stop at their next row, so only the newest
// settings cost time. No file is written for a preview.
#pragma once

#include "engine.h"
#include "latest_run.h"
#include "tab.h"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QFont;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QUndoStack;
class QSpinBox;

namespace glw::app {

class CropView;
class FolderBatch;
struct FolderReport;
enum class FolderFormat;

// The most characters a preview holds (a larger text is shown in part and
// saved whole).
inline constexpr int64_t kPreviewCharacters = 2'000'000;

// What a conversion run needs, copied from the controls.
struct RunSettings {
    std::string picture, ramp, style, font;
    int columns;
    double deform, brightness, contrast, gamma, sharpen;
    bool autoLevels, invert;
    // The part of the picture converted, in its pixels; width 0: all of it.
    int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
};

// What a job writing a picture's whole text sees on its worker: whether to
// stop, and its progress (done out of total).
struct WriteControl {
    std::function<bool()> stopped;
    std::function<void(double done, double total)> progress;
};

// How a job that writes the whole text to a file ends: a failure (in
// French) with its error number, or the status of what was written;
// neither when it was stopped (nothing is then left at the target).
struct WriteOutcome {
    int number = 0;
    std::string failure;
    QString saved;
};

// The whole text of set.picture written to target for each format, through
// OutputFile: the target gets the file only once it is complete. The window's
// exports and the conversion of a folder both write through these.
// The text file: Windows-1252 with CR LF, or UTF-8 with LF when the ramp of
// a style has characters Windows-1252 lacks.
WriteOutcome writeTextFile(const EngineApi& api, const WriteControl& control,
                           const RunSettings& set, const std::string& target);
// The page glw img2txt --html writes, titled title; each character in its
// cell's colour when colour is true.
WriteOutcome writeHtmlPage(const EngineApi& api, const WriteControl& control,
                           const RunSettings& set, const std::string& target, bool colour,
                           const std::string& title);
// Each character drawn in a cell of font, dark on white (light on black
// when inverted), as a PNG picture.
WriteOutcome writePngPicture(const EngineApi& api, const WriteControl& control,
                             const RunSettings& set, const std::string& target, const QFont& font);

// Every setting of the picture tab, as one value: what undo and redo go
// back and forth between.
struct ImageSettings {
    int columns = 100;
    double height = 0.5;
    QString ramp;            // empty: the default ramp
    QString style = "shape"; // "" the classic conversion
    double brightness = 0, contrast = 1, gamma = 1, sharpen = 0;
    bool levels = false, invert = false;
    QString font = "DejaVu Sans Mono";
    // The part of the picture converted, in its pixels; null: all of it.
    // It belongs to the picture shown and is never kept for the next one.
    QRect crop;
    bool operator==(const ImageSettings&) const = default;
};

class ImageTab : public Tab {
    Q_OBJECT
public:
    explicit ImageTab(MainWindow& window);
    ~ImageTab() override;

    // Opens a picture; false with a French message when it cannot be read.
    bool openPicture(const QString& path);
    // Writes the shown text to path (see textBytes()); false with a French
    // message on failure. Waits for a running conversion first.
    bool saveTextTo(const QString& path);
    // Writes the whole text as a standalone HTML page, each character in
    // its cell's colour when colour is true: the page glw img2txt --html
    // writes for the same settings. Runs on a worker; false with a French
    // message when it cannot start.
    bool exportHtmlTo(const QString& path, bool colour);
    void exportHtml(bool colour);
    // Writes the whole text drawn in the preview's font (16 pixels, dark on
    // white; light on black when inverted) as a PNG picture, on a worker.
    bool exportPngTo(const QString& path);
    void exportPng();
    // Converts every picture directly in folder with the tab's settings (its
    // crop aside) into output, each as NAME and the format's extension, on
    // workers; the status bar and a box give the report at the end. False
    // with a French message when the run cannot begin.
    bool convertFolder(const QString& folder, const QString& output, FolderFormat format);
    FolderBatch* folderBatch() const { return folders_.get(); }

    bool canSave() const override { return hasText(); }
    void save() override;
    bool canCopy() const override { return hasText(); }
    void copy() override;
    bool canPrint() const override { return hasText(); }
    void print() override;
    void zoom(int step) override;
    void stopAll() override;

    bool hasText() const { return !rows_.empty(); }
    // True when the preview shows only the first rows of a larger text.
    bool previewIsPartial() const { return totalRows_ != 0; }
    // The shown text as a text file holds it: Windows-1252 with CR LF when
    // every character exists in that code page (the classic style's text is
    // then the very bytes ConvImgVersASCII writes), else UTF-8 with LF.
    std::string textBytes() const;
    // True when textBytes() is UTF-8 (a character outside Windows-1252).
    bool textIsUtf8() const;
    QString picture() const { return picture_; }
    bool busy() const { return runs_->busy(); }
    bool saving() const { return saves_->busy(); }

    QSpinBox* columnsBox() const { return columns_; }
    QDoubleSpinBox* heightBox() const { return height_; }
    QComboBox* rampBox() const { return ramp_; }
    // The style: its item data is the engine's style name ("" the classic).
    QComboBox* styleBox() const { return style_; }
    QDoubleSpinBox* brightnessBox() const { return brightness_; }
    QDoubleSpinBox* contrastBox() const { return contrast_; }
    QDoubleSpinBox* gammaBox() const { return gamma_; }
    QDoubleSpinBox* sharpenBox() const { return sharpen_; }
    QCheckBox* levelsBox() const { return levels_; }
    QCheckBox* invertBox() const { return invert_; }
    // The shape style's font; the preview shows its text in that font.
    QFontComboBox* fontBox() const { return font_; }
    QPlainTextEdit* view() const { return view_; }
    // The picture on which a drag chooses the part converted, and the button
    // that goes back to the whole picture.
    CropView* cropView() const { return cropView_; }
    QPushButton* wholePictureButton() const { return wholePicture_; }
    // Converts only that part of the picture, in its pixels (null, or the
    // whole picture: all of it), as a step to undo.
    void setCrop(const QRect& crop);

    // The settings the controls show; applying some shows them and renders
    // again (with no step of their own to undo).
    ImageSettings settings() const;
    void applySettings(const ImageSettings& settings);
    // Each change of a setting is a step (steps of one control in a row
    // make one); « Rétablir les réglages par défaut » is one too.
    QUndoStack* undoStack() const { return undo_; }
    void resetSettings();

    // For tests: called on the worker at every progress event of a run.
    void setProgressHook(std::function<void(int run)> hook) {
        runs_->setProgressHook(std::move(hook));
    }

signals:
    // The preview shows the text of conversion run number `run`.
    void previewShown(int run);
    // Run number `run` was stopped (or dropped before it began) for a newer one.
    void conversionCancelled(int run);
    // The whole text of a partial preview was written to path.
    void wholeTextSaved(const QString& path);

private:
    void settingsChanged();
    void updateToneControls();
    void updateCropControls();
    // The crop as the picture shown can take it: null for the whole
    // picture, or a rectangle not inside it.
    QRect cropInPicture(const QRect& crop) const;
    void requestConversion();
    // totalRows: the text's rows when rows are only its first ones, else 0.
    void showRows(int run, std::vector<std::string> rows, int totalRows);
    RunSettings runSettings() const;
    bool saveWholeTextTo(const QString& path);
    using WriteJob = std::function<WriteOutcome(const WriteControl&, const RunSettings&,
                                                const std::string& target)>;
    // Checks the target against the picture, then runs job on the saving
    // worker; the window says how it ended (notSaved heads a failure).
    bool writeWholeText(const QString& path, const QString& notSaved, WriteJob job);
    QString shownText() const;
    // The font of the PNG pictures: the preview's, 16 pixels high.
    QFont pngFont() const;
    void showFolderReport(const FolderReport& report);

    QLabel* name_;
    QSpinBox* columns_;
    QDoubleSpinBox* height_;
    QComboBox* ramp_;
    QComboBox* style_;
    QDoubleSpinBox* brightness_;
    QDoubleSpinBox* contrast_;
    QDoubleSpinBox* gamma_;
    QDoubleSpinBox* sharpen_;
    QCheckBox* levels_;
    QCheckBox* invert_;
    QFontComboBox* font_;
    QLabel* fontLabel_;
    QLabel* size_;
    QPlainTextEdit* view_;
    CropView* cropView_;
    QLabel* cropLabel_;
    QPushButton* wholePicture_;
    QRect crop_;        // null: the whole picture
    QSize pictureSize_; // of the picture shown, in pixels

    QUndoStack* undo_;
    // The settings as the last step left them, and true while a step is
    // applied.
    ImageSettings recorded_;
    bool applying_ = false;

    QString picture_;
    // The shown text, a row each, in UTF-8 without line ends.
    std::vector<std::string> rows_;
    int totalRows_ = 0;
    QString pendingSave_;
    std::unique_ptr<FolderBatch> folders_;
    std::unique_ptr<LatestRun> saves_;
    // Last: its worker is the first to go, waiting for its run.
    std::unique_ptr<LatestRun> runs_;
};

} // namespace glw::app
