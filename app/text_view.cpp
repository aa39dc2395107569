#include "text_view.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace glw::app {

namespace {
constexpr int kNormalPoints = 9;
}

QPlainTextEdit* makeTextView(QWidget* parent, const QString& placeholder) {
    auto* view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setWordWrapMode(QTextOption::NoWrap);
    view->setPlaceholderText(placeholder);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(kNormalPoints);
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(kNormalPoints);
    }
    view->setFont(font);
    view->setUndoRedoEnabled(false);
    return view;
}

void zoomTextView(QPlainTextEdit* view, int step) {
    QFont font = view->font();
    const int points = step == 0 ? kNormalPoints : std::clamp(font.pointSize() + step, 2, 48);
    font.setPointSize(points);
    view->setFont(font);
}

void setTextKeepingScroll(QPlainTextEdit* view, const QString& text) {
    const int h = view->horizontalScrollBar()->value();
    const int v = view->verticalScrollBar()->value();
    view->setPlainText(text);
    view->horizontalScrollBar()->setValue(h);
    view->verticalScrollBar()->setValue(v);
}

} // namespace glw::app
