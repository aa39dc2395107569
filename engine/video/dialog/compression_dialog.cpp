/*
 * A modal Qt dialog that serves as the compression chooser. It builds a codec list from text
 * lines, each holding the codec's name, its label and a string of flag letters, separated by tabs.
 * It then lets the user set quality, a key-frame interval and a data rate. codecChanged greys out
 * whatever the selected codec's flags or the unticked boxes leave unused, and options() reads the
 * widgets back. compressionDialogChooser shows the dialog and answers 1 with the options filled
 * in, 0 on cancel, or an error code when no Qt GUI application is running.
 */
#include "compression_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstring>

namespace glw {

namespace {

// Item data role holding each codec's flag letters: 'q' for quality, 'k' for key frames, 'd' for
// data rate.
constexpr int kFlagsRole = Qt::UserRole + 1;
constexpr int kDefaultQuality = 75;

} // namespace

CompressionDialog::CompressionDialog(const QString& codecs, const glw_compression_options& initial,
                                     QWidget* owner)
    : QDialog(owner) {
    setWindowTitle(QStringLiteral("Compression vidéo"));
    setModal(true);

    codec_ = new QComboBox(this);
    // A line such as "mjpeg\tMJPEG\tqk" shows MJPEG and stores mjpeg as its data and "qk" as its
    // flags. A line without a third field gets empty flags, so all its settings are greyed, and a
    // line with fewer than two fields is skipped.
    for (const QString& line : codecs.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2) continue;
        codec_->addItem(fields[1], fields[0]);
        codec_->setItemData(codec_->count() - 1, fields.value(2), kFlagsRole);
    }
    // A codec name the list does not hold falls back to the first entry.
    const int current = codec_->findData(QString::fromUtf8(initial.codec));
    codec_->setCurrentIndex(current >= 0 ? current : 0);

    quality_ = new QSlider(Qt::Horizontal, this);
    quality_->setRange(0, 100);
    // A negative quality, the "default" value, shows as 75.
    quality_->setValue(initial.quality < 0 ? kDefaultQuality : initial.quality);
    qualityLabel_ = new QLabel(this);
    auto showQuality = [this] {
        qualityLabel_->setText(
            QStringLiteral("Qualité de la compression : %1").arg(quality_->value()));
    };
    showQuality();
    connect(quality_, &QSlider::valueChanged, this, showQuality);

    keyFrameBox_ = new QCheckBox(QStringLiteral("Image clé toutes les"), this);
    keyFrames_ = new QSpinBox(this);
    keyFrames_->setRange(1, 9999);
    // With keyFrameEvery at 0 the spin box still shows 15, but the box stays unticked, so
    // options() reports 0 again.
    keyFrames_->setValue(initial.keyFrameEvery > 0 ? initial.keyFrameEvery : 15);
    keyFrameBox_->setChecked(initial.keyFrameEvery > 0);
    dataRateBox_ = new QCheckBox(QStringLiteral("Débit de données"), this);
    dataRate_ = new QSpinBox(this);
    dataRate_->setRange(1, 1000000);
    // The same applies here: a data rate of 0 shows 2000 with the box unticked.
    dataRate_->setValue(initial.dataRate > 0 ? initial.dataRate : 2000);
    dataRateBox_->setChecked(initial.dataRate > 0);

    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(keyFrameBox_);
    keyRow->addWidget(keyFrames_);
    keyRow->addWidget(new QLabel(QStringLiteral("images"), this));
    keyRow->addStretch();
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(dataRateBox_);
    rateRow->addWidget(dataRate_);
    rateRow->addWidget(new QLabel(QStringLiteral("kbit/s"), this));
    rateRow->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Compresseur :"), this));
    layout->addWidget(codec_);
    layout->addWidget(qualityLabel_);
    layout->addWidget(quality_);
    layout->addLayout(keyRow);
    layout->addLayout(rateRow);
    layout->addWidget(buttons);

    // These signals are connected only after every widget exists, because codecChanged reads all
    // of them. Otherwise setCurrentIndex above would call it before the boxes were made.
    connect(codec_, &QComboBox::currentIndexChanged, this, [this] { codecChanged(); });
    connect(keyFrameBox_, &QCheckBox::toggled, this, [this] { codecChanged(); });
    connect(dataRateBox_, &QCheckBox::toggled, this, [this] { codecChanged(); });
    codecChanged();
}

// Settings the chosen codec does not heed are greyed out, as are the
// numbers of unticked boxes.
void CompressionDialog::codecChanged() {
    const QString flags = codec_->currentData(kFlagsRole).toString();
    const bool quality = flags.contains(QLatin1Char('q'));
    const bool keys = flags.contains(QLatin1Char('k'));
    const bool rate = flags.contains(QLatin1Char('d'));
    // Quality is greyed out when a ticked data rate applies to a codec that heeds one.
    quality_->setEnabled(quality && !(rate && dataRateBox_->isChecked()));
    qualityLabel_->setEnabled(quality_->isEnabled());
    keyFrameBox_->setEnabled(keys);
    keyFrames_->setEnabled(keys && keyFrameBox_->isChecked());
    dataRateBox_->setEnabled(rate);
    dataRate_->setEnabled(rate && dataRateBox_->isChecked());
}

glw_compression_options CompressionDialog::options() const {
    glw_compression_options o{};
    const QByteArray name = codec_->currentData().toString().toUtf8();
    // The struct is zero-filled and at most size minus one bytes are copied, so the name stays
    // terminated. Longer names are cut short.
    std::strncpy(o.codec, name.constData(), sizeof o.codec - 1);
    o.quality = quality_->value();
    // A greyed-out box yields 0 even if it is ticked.
    o.keyFrameEvery =
        keyFrameBox_->isEnabled() && keyFrameBox_->isChecked() ? keyFrames_->value() : 0;
    o.dataRate = dataRateBox_->isEnabled() && dataRateBox_->isChecked() ? dataRate_->value() : 0;
    return o;
}

int compressionDialogChooser(void* /*user*/, int32_t ownerWindow, const char* codecs,
                             glw_compression_options* options) {
    // AVIERR_ERROR: no dialog can be shown in a program without Qt's loop.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !options)
        return static_cast<int>(0x800440C7u);
    // The handle is looked up as a Qt widget ID. An unknown ID leaves the dialog without an owner,
    // and otherwise the owner's top-level window is used.
    QWidget* owner =
        ownerWindow ? QWidget::find(static_cast<WId>(static_cast<uint32_t>(ownerWindow))) : nullptr;
    CompressionDialog dialog(QString::fromUtf8(codecs ? codecs : ""), *options,
                             owner ? owner->window() : nullptr);
    // Cancel or closing the dialog answers 0 and leaves *options unchanged.
    if (dialog.exec() != QDialog::Accepted) return 0;
    *options = dialog.options();
    return 1;
}

} // namespace glw
