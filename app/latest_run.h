// A preview that follows its settings: every request starts a new run on the
// preview's own worker, and the newest run wins. A run that a newer one
// replaced is told so at its next row (it then stops) or dropped before it
// begins; the cancel button stops the newest run and no newer one follows.
// One job of the window's status bar spans the runs until one of them ends.
#pragma once

#include "worker.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace glw::app {

class MainWindow;

class LatestRun : public QObject {
    Q_OBJECT
public:
    // What a run sees on the worker.
    class Control {
    public:
        int run() const { return run_; }
        // True once a newer run, the cancel button or the window's end took over.
        bool stopped() const { return latest_->load() != run_; }
        // done out of total (0: unknown) to the status bar; calls the test hook.
        void progress(double done, double total) const;

    private:
        friend class LatestRun;
        int run_ = 0;
        std::shared_ptr<std::atomic<int>> latest_;
        std::function<void(int)> hook_;
        MainWindow* window_ = nullptr;
        int job_ = 0;
        mutable int lastPermille_ = -1;
    };
    // Runs on the worker; returns what to do on the window's thread when the
    // run is still the newest at its end (show its result or its failure).
    using Task = std::function<std::function<void()>(const Control&)>;

    // jobLabel names the job in the status bar; cancelledStatus is shown
    // when the cancel button stopped the newest run.
    LatestRun(MainWindow& window, const QString& workerName, const QString& jobLabel,
              const QString& cancelledStatus);
    ~LatestRun() override;

    // Starts a new run of task, replacing any older one; its number, or -1
    // once stopAll() was called.
    int start(Task task);
    // No run goes on or starts any more (the window closes).
    void stopAll();
    // The newest run stops, quietly, and its result is never shown; the
    // next start() runs as usual (the source was refused).
    void drop();
    bool busy() const { return job_ != 0; }

    // For tests: called on the worker at every progress event of a run.
    void setProgressHook(std::function<void(int run)> hook) { hook_ = std::move(hook); }

signals:
    // Run number `run` was stopped (or dropped before it began) for a newer one.
    void cancelled(int run);

private:
    void ended(int run, const std::function<void()>& result);

    MainWindow& window_;
    QString jobLabel_;
    QString cancelledStatus_;
    int job_ = 0;
    int userStop_ = 0; // the number the cancel button took
    int dropStop_ = 0; // the number drop() took
    std::shared_ptr<std::atomic<int>> latest_ = std::make_shared<std::atomic<int>>(0);
    std::function<void(int)> hook_;
    // Last: the worker is the first member to go, waiting for its run.
    std::unique_ptr<Worker> worker_;
};

} // namespace glw::app
