/*
 * Implements a layout that wraps its items into rows and a widget hosting it. arrange() is the
 * single placing routine: with apply false it only measures, which gives heightForWidth, and with
 * apply true, from setGeometry, it also places the items. FlowBox recomputes that height on each
 * resize and sets it as its minimum height, so the layouts above it keep room for the wrapped
 * rows.
 */
#include "flow_layout.h"

#include <QHBoxLayout>
#include <QResizeEvent>

#include <algorithm>

namespace glw::app {

FlowLayout::FlowLayout(QWidget* parent, int across, int down)
    : QLayout(parent), across_(across), down_(down) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // The layout owns its items and deletes each one.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    // An index out of range gives null, which also ends the destructor's loop.
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const {
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // Gaps go only between shown items: three items 50 wide give 50 + 62 + 62 = 174.
        width += hint.width() + (shown++ ? across_ : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), rowHeight = 0;
    // Items of a row share its height, centred in it.
    QList<QPair<QLayoutItem*, QRect>> row;
    const auto placeRow = [&] {
        if (!apply) return;
        for (auto& [item, at] : row)
            item->setGeometry(
                QRect(at.x(), at.y() + (rowHeight - at.height()) / 2, at.width(), at.height()));
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // An item wider than the area is narrowed to it, so it takes a row alone.
        const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        // Wraps only when the row already holds an item and this one would pass the right edge: in
        // an area from x 0 of width 100, an item at x 60 of width 50 reaches 110 and moves down.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            placeRow();
            row.clear();
            x = area.x();
            y += rowHeight + down_;
            rowHeight = 0;
        }
        row.append({item, QRect(QPoint(x, y), hint)});
        x += hint.width() + across_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    placeRow();
    // Height from rect's top to the last row's bottom plus the bottom margin; with no shown item
    // it is the two margins.
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}

FlowBox::FlowBox(QWidget* parent) : QWidget(parent), flow_(new FlowLayout(this)) {
    // Minimum vertically, so the box never shrinks below the height set in resizeEvent.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void FlowBox::addGroup(std::initializer_list<QWidget*> widgets) {
    auto* group = new QWidget(this);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets)
        row->addWidget(w);
    flow_->addWidget(group);
}

void FlowBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int height = flow_->heightForWidth(event->size().width());
    // Setting the same height again is skipped, which avoids a needless relayout on each resize.
    if (height != minimumHeight()) setMinimumHeight(height);
}

} // namespace glw::app
