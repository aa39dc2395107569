// The character ramps offered in the ramp lists, darkest first.
#pragma once

#include <QComboBox>
#include <QString>

#include <functional>

namespace glw::app {

// An editable list of ramps: the presets, and any text the user types.
// currentRamp() is the text to hand to the engine ("" for the default).
QComboBox* makeRampBox(QWidget* parent, const QString& initial);
QString currentRamp(const QComboBox* box);
// Shows ramp in the box (its preset when it is one), with no signal of change.
void setCurrentRamp(QComboBox* box, const QString& ramp);
// Calls changed when the user types in the ramp or picks a preset.
void onRampChanged(QComboBox* box, QObject* context, std::function<void()> changed);

} // namespace glw::app
