/*
 * Runs preview tasks on a private worker so that only the newest counts: start() takes the next
 * number from a shared atomic counter, and any later bump of that counter (a newer start, drop,
 * the cancel button, stopAll) makes older runs see stopped(). Each run's end comes back to this
 * object's thread through ended(), which applies only the newest run's result and ends the one
 * status-bar job that consecutive runs share.
 */
#include "latest_run.h"

#include "main_window.h"

namespace glw::app {

void LatestRun::Control::progress(double done, double total) const {
    if (hook_) hook_(run_);
    // Thousandths of the total, e.g. 3 of 8 gives 375; an unknown total (0 or less) gives 0.
    const int permille = total > 0 ? int(done * 1000 / total) : 0;
    // Only a new thousandth is posted to the window, so a run posts at most about a thousand
    // updates; the hook above still sees every event.
    if (permille == lastPermille_) return;
    lastPermille_ = permille;
    MainWindow* window = window_;
    const int job = job_;
    onThreadOf(window, [window, job, done, total] { window->jobProgress(job, done, total); });
}

LatestRun::LatestRun(MainWindow& window, const QString& workerName, const QString& jobLabel,
                     const QString& cancelledStatus)
    : window_(window), jobLabel_(jobLabel), cancelledStatus_(cancelledStatus),
      worker_(std::make_unique<Worker>(workerName)) {}

LatestRun::~LatestRun() {
    stopAll();
}

void LatestRun::stopAll() {
    latest_->store(-1);
}

void LatestRun::drop() {
    if (latest_->load() < 0 || !job_) return;
    dropStop_ = ++*latest_;
}

int LatestRun::start(Task task) {
    if (latest_->load() < 0) return -1;
    const int run = ++*latest_;
    if (!job_)
        job_ = window_.beginJob(jobLabel_, [this] {
            // A newer number stops the current run, and no run carries it.
            const int stop = ++*latest_;
            if (stop > 0) userStop_ = stop;
        });
    Control control;
    control.run_ = run;
    control.latest_ = latest_;
    control.hook_ = hook_;
    control.window_ = &window_;
    control.job_ = job_;
    worker_->post([this, control, task = std::move(task)] {
        if (control.stopped()) {
            onThreadOf(this, [this, run = control.run()] { ended(run, {}); });
            return;
        }
        std::function<void()> result = task(control);
        onThreadOf(this,
                   [this, run = control.run(), result = std::move(result)] { ended(run, result); });
    });
    return run;
}

void LatestRun::ended(int run, const std::function<void()>& result) {
    const int latest = latest_->load();
    if (run != latest) {
        emit cancelled(run);
        // Example: run 4 is going and drop() makes the counter 5; run 4 ends with 4 + 1 == 5, so
        // the job ends silently. Had start() made run 6 since, the job stays for run 6.
        if (latest >= 0 && latest == dropStop_ && run + 1 == latest) {
            // Dropped: nothing newer comes, and nothing is said.
            window_.endJob(job_);
            job_ = 0;
            return;
        }
        if (latest < 0 || latest != userStop_ || run + 1 != latest) return;
        // The cancel button stopped the newest run: nothing newer comes.
        window_.endJob(job_);
        job_ = 0;
        window_.showStatus(cancelledStatus_);
        return;
    }
    window_.endJob(job_);
    job_ = 0;
    if (result) result();
}

} // namespace glw::app
