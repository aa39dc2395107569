// The monospace views of the ASCII text: read-only, no wrapping, a fixed
// font whose size the Affichage menu changes.
#pragma once

#include <QString>

class QPlainTextEdit;
class QWidget;

namespace glw::app {

QPlainTextEdit* makeTextView(QWidget* parent, const QString& placeholder);
// step +1 larger, -1 smaller, 0 the normal size.
void zoomTextView(QPlainTextEdit* view, int step);
// Shows the view's text in family (monospace), or in the views' own font
// for an empty family; the size stays.
void setTextViewFamily(QPlainTextEdit* view, const QString& family);
// Replaces the text and keeps the view where it was.
void setTextKeepingScroll(QPlainTextEdit* view, const QString& text);

} // namespace glw::app
