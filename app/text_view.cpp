/*
 * Builds the read-only, unwrapped, monospace views of the text and changes their font afterwards.
 * viewFont asks for the family with a monospace hint; when the font that is actually matched is
 * not fixed-pitch, it falls back to the system's fixed font at the same size. Setting the family
 * keeps the current size, zooming keeps the current family, and setTextKeepingScroll puts the
 * scroll bars back after the text is replaced.
 */
#include "text_view.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace glw::app {

namespace {
// The size of a new view, and the size zoom step 0 returns to.
constexpr int kNormalPoints = 9;
}

namespace {

// family at points, or the system's fixed font when family is not fixed.
QFont viewFont(const QString& family, int points) {
    QFont font(family);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(points);
    // QFontInfo describes the font actually matched. If that font is proportional, the system's
    // fixed font is used in its place, at the same point size.
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(points);
    }
    return font;
}

} // namespace

QPlainTextEdit* makeTextView(QWidget* parent, const QString& placeholder) {
    auto* view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setWordWrapMode(QTextOption::NoWrap);
    view->setPlaceholderText(placeholder);
    view->setFont(viewFont(QStringLiteral("DejaVu Sans Mono"), kNormalPoints));
    view->setUndoRedoEnabled(false);
    return view;
}

void setTextViewFamily(QPlainTextEdit* view, const QString& family) {
    view->setFont(viewFont(family.isEmpty() ? QStringLiteral("DejaVu Sans Mono") : family,
                           view->font().pointSize()));
}

void zoomTextView(QPlainTextEdit* view, int step) {
    QFont font = view->font();
    // The size stays within 2 to 48 points. Example: at 48, +1 stays 48; at 3, -1 gives 2; step 0
    // gives 9 at any size.
    const int points = step == 0 ? kNormalPoints : std::clamp(font.pointSize() + step, 2, 48);
    font.setPointSize(points);
    view->setFont(font);
}

// setPlainText moves the view back to the top. The two scroll positions are saved first and
// restored after it; a value beyond the new text's range is limited by the scroll bar.
void setTextKeepingScroll(QPlainTextEdit* view, const QString& text) {
    const int h = view->horizontalScrollBar()->value();
    const int v = view->verticalScrollBar()->value();
    view->setPlainText(text);
    view->horizontalScrollBar()->setValue(h);
    view->verticalScrollBar()->setValue(v);
}

} // namespace glw::app
