// The compression dialog a GUI host shows for Bmp2Avi: the codec list, the
// quality, a key frame every N frames and a data rate, owned by the host's
// window. A Qt host installs it once:
//     glw_SetCompressionChooser(glw::compressionDialogChooser, nullptr);
#pragma once

#include "glw.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace glw {

class CompressionDialog : public QDialog {
public:
    // codecs: the chooser's list ("name\tlabel\tflags" lines); initial
    // fills the controls.
    CompressionDialog(const QString& codecs, const glw_compression_options& initial,
                      QWidget* owner = nullptr);
    glw_compression_options options() const;

    QComboBox* codecBox() const { return codec_; }
    QSlider* qualitySlider() const { return quality_; }
    QCheckBox* keyFrameBox() const { return keyFrameBox_; }
    QSpinBox* keyFrameSpin() const { return keyFrames_; }
    QCheckBox* dataRateBox() const { return dataRateBox_; }
    QSpinBox* dataRateSpin() const { return dataRate_; }

private:
    void codecChanged();

    QComboBox* codec_;
    QLabel* qualityLabel_;
    QSlider* quality_;
    QCheckBox* keyFrameBox_;
    QSpinBox* keyFrames_;
    QCheckBox* dataRateBox_;
    QSpinBox* dataRate_;
};

// A glw_compression_chooser: shows the dialog modally, owned by the window
// whose native id is ownerWindow (none if no such window). 1 confirmed, 0
// cancelled; without a QApplication, the platform's general error code.
int compressionDialogChooser(void* user, int32_t ownerWindow, const char* codecs,
                             glw_compression_options* options);

} // namespace glw
