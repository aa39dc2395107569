// Texte -> image: an ASCII text painted back into a picture by the engine
// (one point per character, the colour from the render mode), shown
// zoomable, saved as the engine's BMP or as PNG. The text is held in memory
// and the engine hands the picture back row by row: no file is written to
// render it.
#pragma once

#include "latest_run.h"
#include "tab.h"

#include <QImage>

#include <memory>
#include <string>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QScrollArea;

namespace glw::app {

class ImageTab;
class PixelView;

class RenderTab : public Tab {
    Q_OBJECT
public:
    explicit RenderTab(MainWindow& window);
    ~RenderTab() override;

    // Takes a text file as the source; false with a French message.
    bool openText(const QString& path);
    // Takes the text the image tab shows; false when it has none.
    bool takeTextOf(const ImageTab& tab);
    // Saves the picture: PNG when path ends with .png, else the engine's BMP.
    bool savePictureTo(const QString& path);

    bool canSave() const override { return hasPicture(); }
    void save() override;
    bool canCopy() const override { return hasPicture(); }
    void copy() override;
    void zoom(int step) override;
    void stopAll() override;

    QComboBox* modeBox() const { return mode_; }
    bool hasPicture() const { return !image_.isNull(); }
    // The shown picture as the 24-bit bitmap ConvASCIIVersImg writes for the
    // same text and settings (empty without a picture).
    std::string engineBitmap() const;
    bool busy() const { return runs_->busy(); }

private:
    void requestRender();
    // text: the bytes of a text file (Windows-1252, CR LF); textFile the
    // file they came from, or empty.
    void useSource(std::string text, const QString& textFile, const QString& label);
    // Says which characters of a text Windows-1252 lacks, and shows no
    // picture.
    void refuseText(const QString& label, const std::u32string& unmappable);
    void clearPicture();

    QLabel* source_;
    QComboBox* mode_;
    QDoubleSpinBox* height_;
    QComboBox* ramp_;
    QLabel* size_;
    QScrollArea* scroll_;
    PixelView* view_;

    QString textFile_;
    QString label_;
    std::shared_ptr<const std::string> text_;
    QImage image_;
    // Last: its worker is the first to go, waiting for its run.
    std::unique_ptr<LatestRun> runs_;
};

} // namespace glw::app
