// Image -> texte: a picture, its live ASCII preview, save, copy and print.
// Every change of the width, the height factor or the ramp starts a new
// conversion on the tab's worker; the run it replaces is stopped from inside
// its own progress event (Annule), so only the newest settings cost time.
#pragma once

#include "engine.h"
#include "tab.h"
#include "worker.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;

namespace glw::app {

class ImageTab : public Tab {
    Q_OBJECT
public:
    explicit ImageTab(MainWindow& window);
    ~ImageTab() override;

    // Opens a picture; false with a French message when it cannot be read.
    bool openPicture(const QString& path);
    // Writes the shown text (the engine's bytes) to path; false with a
    // French message on failure. Waits for a running conversion first.
    bool saveTextTo(const QString& path);

    bool canSave() const override { return hasText(); }
    void save() override;
    bool canCopy() const override { return hasText(); }
    void copy() override;
    bool canPrint() const override { return hasText(); }
    void print() override;
    void zoom(int step) override;
    void stopAll() override;

    bool hasText() const { return !bytes_.empty(); }
    // The text the engine wrote for the shown settings (Windows-1252, CR LF).
    const std::string& engineBytes() const { return bytes_; }
    QString picture() const { return picture_; }
    bool busy() const { return job_ != 0; }

    QSpinBox* columnsBox() const { return columns_; }
    QDoubleSpinBox* heightBox() const { return height_; }
    QComboBox* rampBox() const { return ramp_; }
    QPlainTextEdit* view() const { return view_; }

    // For tests: called on the worker at every progress event of a run.
    void setProgressHook(std::function<void(int run)> hook) { hook_ = std::move(hook); }

signals:
    // The preview shows the text of conversion run number `run`.
    void previewShown(int run);
    // Run number `run` was stopped (or dropped before it began) for a newer one.
    void conversionCancelled(int run);
    // A conversion failed; the message has been shown.
    void conversionFailed(const QString& problem);

private:
    void settingsChanged();
    void requestConversion();
    void finished(int run, bool ok, bool stopped, const std::string& problem, std::string bytes,
                  const std::vector<EngineMessage>& messages);
    QString textOfBytes() const;

    QLabel* name_;
    QSpinBox* columns_;
    QDoubleSpinBox* height_;
    QComboBox* ramp_;
    QLabel* size_;
    QPlainTextEdit* view_;
    int fontPoints_ = 0;

    QString picture_;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    std::string bytes_;
    QString pendingSave_;
    int job_ = 0;
    int shown_ = 0;
    int userStop_ = 0; // the number the cancel button took
    std::shared_ptr<std::atomic<int>> latest_ = std::make_shared<std::atomic<int>>(0);
    std::function<void(int)> hook_;
    // Last: the worker is the first member to go, waiting for its job.
    std::unique_ptr<Worker> worker_;
};

} // namespace glw::app
