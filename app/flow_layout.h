// Controls that wrap: a row of items left to right, continued on the next
// row when the width runs out, so that a window keeps every control within
// a small screen (1024 x 600) and shows them on one row on a large one.
// FlowBox holds such a layout and asks for the height its rows take at its
// width, which layouts above it cannot know by themselves.
#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

namespace glw::app {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int across = 12, int down = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // One row of every item.
    QSize sizeHint() const override;
    // The widest item alone.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in rect (when apply); the height the rows take.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int across_, down_;
};

class FlowBox : public QWidget {
public:
    explicit FlowBox(QWidget* parent = nullptr);
    FlowLayout* flow() const { return flow_; }
    // Adds widgets that stay together on one row (a label and its control).
    void addGroup(std::initializer_list<QWidget*> widgets);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    FlowLayout* flow_;
};

} // namespace glw::app
