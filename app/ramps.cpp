#include "ramps.h"

#include "glw/default_ramp.h"

#include <QLineEdit>

namespace glw::app {

namespace {

struct RampPreset {
    const char* label;
    const char* ramp;
};

// The label shows the ramp between brackets so that its blanks can be seen.
// The empty ramp is the engine's default: "MH:. " for the classic conversion
// and the text to picture, its own for each likeness style.
const RampPreset kRamps[] = {
    {"Par défaut", ""},
    {"Classique", kDefaultRamp},
    {"Dix niveaux", "@%#*+=-:. "},
    {"Blocs", "#=-. "},
    {"Fine", "$@B%8&WM#*oahkbdpqwmZO0QLCJUYXzcvunxrjft/\\|()1{}[]?-_+~<>i!lI;:,\"^`'. "},
    {"Inversée (fond sombre)", " .:-=+*#%@"},
    {"Binaire", "# "},
    // Unicode: for the likeness styles (the classic text is Windows-1252).
    {"Blocs pleins", "█▓▒░ "},
};

} // namespace

QComboBox* makeRampBox(QWidget* parent, const QString& initial) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& r : kRamps) {
        const QString ramp = QString::fromUtf8(r.ramp);
        box->addItem(QStringLiteral("%1  [%2]").arg(QString::fromUtf8(r.label), ramp), ramp);
    }
    box->setToolTip(QStringLiteral("Les caractères du plus sombre au plus clair ; choisissez un "
                                   "modèle ou tapez les vôtres (vide : la rampe par défaut)"));
    box->lineEdit()->setPlaceholderText(QStringLiteral("rampe par défaut"));
    setCurrentRamp(box, initial);
    // Choosing a preset puts the bare ramp in the field, where it can be edited.
    QObject::connect(box, &QComboBox::activated, box, [box](int index) {
        box->lineEdit()->setText(box->itemData(index).toString());
    });
    return box;
}

QString currentRamp(const QComboBox* box) {
    return box->lineEdit()->text();
}

void setCurrentRamp(QComboBox* box, const QString& ramp) {
    const bool blocked = box->blockSignals(true);
    box->setCurrentIndex(box->findData(ramp));
    box->lineEdit()->setText(ramp);
    box->blockSignals(blocked);
}

void onRampChanged(QComboBox* box, QObject* context, std::function<void()> changed) {
    QObject::connect(box->lineEdit(), &QLineEdit::textEdited, context, [changed] { changed(); });
    // Queued: after the preset's bare ramp has replaced the label in the field.
    QObject::connect(
        box, &QComboBox::activated, context, [changed] { changed(); }, Qt::QueuedConnection);
}

} // namespace glw::app
