// What the window's menus ask of the tab in front: save, copy, print, zoom.
#pragma once

#include <QWidget>

namespace glw::app {

class MainWindow;

class Tab : public QWidget {
    Q_OBJECT
public:
    explicit Tab(MainWindow& window) : window_(window) {}
    virtual bool canSave() const { return false; }
    virtual void save() {}
    virtual bool canCopy() const { return false; }
    virtual void copy() {}
    virtual bool canPrint() const { return false; }
    virtual void print() {}
    // step +1 larger, -1 smaller, 0 the normal size.
    virtual void zoom(int /*step*/) {}
    // Asks every job of the tab to stop (the window is closing).
    virtual void stopAll() {}

signals:
    // What canSave/canCopy/canPrint answer may have changed.
    void actionsChanged();

protected:
    MainWindow& window_;
};

} // namespace glw::app
