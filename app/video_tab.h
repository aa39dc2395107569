// Vidéo: BMP folder -> AVI (the compression dialog owned by the window),
// any video -> BMP folder, and the ASCII-art video of a .glwcfg preset. Each runs
// on the tab's worker; what it writes appears under the names the user chose
// only when complete.
#pragma once

#include "conversions.h"
#include "latest_run.h"
#include "tab.h"
#include "worker.h"

#include <QImage>

#include <atomic>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace glw::app {

class VideoTab : public Tab {
    Q_OBJECT
public:
    explicit VideoTab(MainWindow& window);
    ~VideoTab() override;

    bool openVideo(const QString& path);
    bool openPreset(const QString& path);
    // Says once, in a box and in the tab, when the engine's video module is missing.
    void checkVideoModule();
    void stopAll() override;

    void startBmpToAvi();
    void startAviToBmp();
    void startAsciiVideo();
    bool busy() const { return job_ != 0; }
    // For tests: called on the worker at every progress event of a job.
    void setProgressHook(std::function<void()> hook) { hook_ = std::move(hook); }

    QLineEdit* firstBitmapField() const { return firstBitmap_; }
    QLineEdit* aviOutField() const { return aviOut_; }
    QLineEdit* aviInField() const { return aviIn_; }
    QLineEdit* bmpFolderField() const { return bmpFolder_; }
    QLineEdit* asciiInField() const { return asciiIn_; }
    QLineEdit* asciiOutField() const { return asciiOut_; }
    QComboBox* presetBox() const { return preset_; }
    // The one frame of the ASCII-art video drawn with the chosen preset.
    QLabel* previewLabel() const { return preview_; }
    // The picture it shows, at the video's own size (null when none).
    const QImage& previewImage() const { return previewImage_; }
    // Asks for the preview of the current source and preset at once.
    void requestPreview();
    bool previewBusy() const { return previews_->busy(); }

signals:
    // A video job ended: ok, or the French reason it did not.
    void jobFinished(bool ok, const QString& problem);
    // The preview of run `run` is shown (or its failure said).
    void previewShown(int run);

private:
    void addPreset(const QString& path, bool select);
    // No picture in the preview, and why.
    void showNoPreview(const QString& why);
    void setRunning(bool running);
    // Runs work on the worker as one job, its progress in the status bar;
    // done(outcome) on the window's thread gives the status text of success.
    void launch(const QString& label, const QString& unit,
                std::function<Outcome(const ProgressFn&)> work,
                std::function<QString(const Outcome&)> done);

    QGroupBox* bmpGroup_;
    QGroupBox* aviGroup_;
    QGroupBox* asciiGroup_;
    QLineEdit* firstBitmap_;
    QSpinBox* fps_;
    QLineEdit* aviOut_;
    QPushButton* toAvi_;
    QLineEdit* aviIn_;
    QLineEdit* bmpFolder_;
    QPushButton* toBmp_;
    QLineEdit* asciiIn_;
    QComboBox* preset_;
    QLabel* presetInfo_;
    QLineEdit* asciiOut_;
    QPushButton* toAscii_;
    QLabel* preview_;
    QImage previewImage_;
    QTimer* previewDelay_;
    std::unique_ptr<LatestRun> previews_;
    QLabel* moduleNotice_;
    bool moduleChecked_ = false;
    int job_ = 0;
    std::function<void()> hook_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    // Set by stopAll: the window is closing and waits for the job's end.
    std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<Worker> worker_;
};

} // namespace glw::app
