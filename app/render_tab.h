// Texte -> image: an ASCII text painted back into a picture by the engine
// (one point per character, the colour from the render mode), shown
// zoomable, saved as the engine's BMP or as PNG.
#pragma once

#include "tab.h"
#include "worker.h"

#include <QImage>

#include <atomic>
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

    bool canSave() const override { return !bmp_.empty(); }
    void save() override;
    bool canCopy() const override { return !bmp_.empty(); }
    void copy() override;
    void zoom(int step) override;
    void stopAll() override;

    QComboBox* modeBox() const { return mode_; }
    PixelView* pictureView() const { return view_; }
    const std::string& engineBitmap() const { return bmp_; }
    bool busy() const { return job_ != 0; }

signals:
    void pictureShown();
    void renderFailed(const QString& problem);

private:
    void requestRender();
    void useSource(const QString& textFile, const QString& label);

    QLabel* source_;
    QComboBox* mode_;
    QDoubleSpinBox* height_;
    QComboBox* ramp_;
    QLabel* size_;
    QScrollArea* scroll_;
    PixelView* view_;

    QString textFile_;
    QString label_;
    std::string bmp_;
    int job_ = 0;
    std::shared_ptr<std::atomic<int>> latest_ = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<Worker> worker_;
};

} // namespace glw::app
