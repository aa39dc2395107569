// The compression dialog of GUI hosts, offscreen: its controls follow the
// codec, it fills the options, Cancel answers 0.
#include "compression_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <gtest/gtest.h>

namespace {

const char kCodecs[] = "raw\tImages pleines (non compressées)\t\n"
                       "mjpeg\tMotion JPEG\tqd\n"
                       "mpeg4\tMPEG-4 partie 2 (XVID)\tqkd\n";

glw_compression_options initial(const char* codec) {
    glw_compression_options o{};
    std::strncpy(o.codec, codec, sizeof o.codec - 1);
    o.quality = -1;
    return o;
}

// The raw codec is the first entry and has an empty flag field, and the dialog opens on it. The
// test expects every setting to be greyed for raw, and an initial quality of -1 to show on the
// slider as 75.
TEST(CompressionDialog, ListsTheCodecsAndGreysWhatTheCodecIgnores) {
    glw::CompressionDialog dialog(kCodecs, initial("raw"));
    ASSERT_EQ(dialog.codecBox()->count(), 3);
    EXPECT_EQ(dialog.codecBox()->itemText(0), "Images pleines (non compressées)");
    EXPECT_EQ(dialog.codecBox()->currentIndex(), 0);
    EXPECT_FALSE(dialog.qualitySlider()->isEnabled());
    EXPECT_FALSE(dialog.keyFrameBox()->isEnabled());
    EXPECT_FALSE(dialog.dataRateBox()->isEnabled());
    EXPECT_EQ(dialog.qualitySlider()->value(), 75);

    // Index 2 is mpeg4, whose flags are qkd. Choosing it enables the quality and key-frame
    // controls, but the key-frame spin box stays disabled until its check box is ticked.
    dialog.codecBox()->setCurrentIndex(2);
    EXPECT_TRUE(dialog.qualitySlider()->isEnabled());
    EXPECT_TRUE(dialog.keyFrameBox()->isEnabled());
    EXPECT_FALSE(dialog.keyFrameSpin()->isEnabled());
    dialog.keyFrameBox()->setChecked(true);
    dialog.keyFrameSpin()->setValue(30);
    dialog.qualitySlider()->setValue(60);
    auto o = dialog.options();
    EXPECT_STREQ(o.codec, "mpeg4");
    EXPECT_EQ(o.quality, 60);
    EXPECT_EQ(o.keyFrameEvery, 30);
    // The data-rate box is still unchecked at this point, so options() reports 0 for the data rate
    // rather than the spin box's value.
    EXPECT_EQ(o.dataRate, 0);

    // A data rate takes over from the quality.
    dialog.dataRateBox()->setChecked(true);
    dialog.dataRateSpin()->setValue(900);
    EXPECT_FALSE(dialog.qualitySlider()->isEnabled());
    o = dialog.options();
    EXPECT_EQ(o.dataRate, 900);

    // Settings of a codec that ignores them are not passed on.
    dialog.codecBox()->setCurrentIndex(1);
    o = dialog.options();
    EXPECT_STREQ(o.codec, "mjpeg");
    EXPECT_EQ(o.keyFrameEvery, 0);
    EXPECT_EQ(o.dataRate, 900);
}

TEST(CompressionDialog, StartsFromTheOptionsItIsGiven) {
    auto o = initial("mjpeg");
    o.quality = 40;
    o.dataRate = 0;
    glw::CompressionDialog dialog(kCodecs, o);
    // The combo box stores the codec id as item data and the label as text, so the test reads the
    // id through currentData().
    EXPECT_EQ(dialog.codecBox()->currentData().toString(), "mjpeg");
    EXPECT_EQ(dialog.qualitySlider()->value(), 40);
    EXPECT_FALSE(dialog.dataRateBox()->isChecked());
}

// Answers the next modal dialog: OK or Cancel.
void answerNextDialog(bool ok) {
    // A zero timeout fires only once an event loop runs. Here that is the modal loop that
    // compressionDialogChooser enters, so the lambda finds the dialog already open.
    QTimer::singleShot(0, [ok] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        if (ok) {
            // The cast relies on the only modal widget being the chooser's CompressionDialog.
            // Index 1 makes the accepted codec mjpeg.
            auto* d = static_cast<glw::CompressionDialog*>(dialog);
            d->codecBox()->setCurrentIndex(1);
            d->accept();
        } else {
            dialog->reject();
        }
    });
}

TEST(CompressionDialogChooser, OwnedByTheHostWindowAnswersOneOrZero) {
    QWidget host;
    host.setWindowTitle("hôte");
    host.show();
    // The host's native window id, narrowed to 32 bits, is what the chooser takes as the owner of
    // its dialog.
    const auto owner = static_cast<int32_t>(host.winId());
    auto o = initial("raw");

    answerNextDialog(true);
    EXPECT_EQ(glw::compressionDialogChooser(nullptr, owner, kCodecs, &o), 1);
    EXPECT_STREQ(o.codec, "mjpeg");

    answerNextDialog(false);
    auto untouched = initial("raw");
    // On Cancel the chooser answers 0 and leaves the options struct exactly as it was given.
    EXPECT_EQ(glw::compressionDialogChooser(nullptr, owner, kCodecs, &untouched), 0);
    EXPECT_STREQ(untouched.codec, "raw");
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Test discovery runs without the test environment: never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
