// « Convertir un dossier… »: every picture directly in a folder converted
// with one set of settings, each into an output folder as NAME and the
// format's extension, on as many workers as the machine has cores. A
// picture that fails does not stop the others; the cancel button stops the
// run, what was complete stays and what was being written is removed.
#pragma once

#include "image_tab.h"
#include "worker.h"

#include <QDialog>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;

namespace glw::app {

class MainWindow;

enum class FolderFormat { Text, Html, ColourHtml, Png };

// ".txt", ".html" or ".png".
QString extensionOf(FolderFormat format);

// The pictures directly in folder (not in its subfolders), by their
// suffixes, sorted by name.
QStringList picturesIn(const QString& folder);

struct FolderReport {
    struct Failure {
        QString picture; // its file name
        QString reason;  // in French
    };
    QStringList written; // the files written, in full
    std::vector<Failure> failures;
    int pictures = 0;
    bool cancelled = false;
};

class FolderBatch : public QObject {
    Q_OBJECT
public:
    explicit FolderBatch(MainWindow& window);
    // Stops the run and waits for its workers.
    ~FolderBatch() override;

    // Starts converting every picture of folder into output with settings
    // (its picture and crop unused) and font for PNG pictures. False, with
    // the French reason in *refusal and nothing written, when the run cannot
    // begin: no picture, no output folder, two pictures that would give one
    // file, an output that would replace a picture, a run under way.
    bool start(const QString& folder, const QString& output, FolderFormat format,
               const RunSettings& settings, const QFont& font, QString* refusal);
    // The running conversions stop at their next row; nothing new starts.
    void stop();
    bool busy() const { return bool(run_); }

signals:
    // The run ended (every picture done, or cancelled).
    void finished(const FolderReport& report);

private:
    struct Run;
    void pictureStarted(const QString& name);
    void pictureDone();
    void end();

    MainWindow& window_;
    std::shared_ptr<Run> run_;
    int job_ = 0;
    int done_ = 0;
    // Last: they go first, each waiting for its picture.
    std::vector<std::unique_ptr<Worker>> workers_;
};

// The dialog of « Convertir un dossier… »: the folder of the pictures, the
// output folder and the format.
class FolderDialog : public QDialog {
    Q_OBJECT
public:
    FolderDialog(MainWindow& window, const QString& folder);

    QString folder() const;
    QString output() const;
    FolderFormat format() const;
    QLineEdit* folderEdit() const { return folder_; }
    QLineEdit* outputEdit() const { return output_; }
    QComboBox* formatBox() const { return format_; }

private:
    QLineEdit* folder_;
    QLineEdit* output_;
    QComboBox* format_;
};

} // namespace glw::app
