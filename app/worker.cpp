/*
 * Runs posted jobs as queued calls to a QObject that lives on its own QThread, so jobs run there
 * one at a time in the order they were posted.
 */
#include "worker.h"

namespace glw::app {

Worker::Worker(const QString& name) : context_(new QObject) {
    thread_.setObjectName(name);
    context_->moveToThread(&thread_);
    // The context object is deleted once the thread's event loop has ended.
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

Worker::~Worker() {
    thread_.quit();
    thread_.wait();
}

void Worker::post(std::function<void()> job) {
    QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection);
}

void onThreadOf(QObject* context, std::function<void()> fn) {
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

} // namespace glw::app
