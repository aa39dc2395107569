// A thread of its own for the engine's long work. The engine keeps one
// picture raster per thread and its objects belong to the thread that made
// them, so each job makes, calls and releases its objects on the worker.
#pragma once

#include <QObject>
#include <QThread>

#include <functional>

namespace glw::app {

class Worker {
public:
    explicit Worker(const QString& name);
    // Waits for the running job (ask it to stop first); queued jobs are dropped.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs job on the worker, after the jobs posted before it.
    void post(std::function<void()> job);

private:
    QThread thread_;
    QObject* context_;
};

// Runs fn on the thread of context (the window's) later; dropped when
// context is gone by then.
void onThreadOf(QObject* context, std::function<void()> fn);

} // namespace glw::app
