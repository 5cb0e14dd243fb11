#include "KLBackgroundWriter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

KLBackgroundWriter::KLBackgroundWriter(QObject* parent) : QObject(parent) {
  // One thread: writes run one at a time, in the order they were asked.
  pool_.setMaxThreadCount(1);
  pool_.setExpiryTimeout(-1);
}

KLBackgroundWriter::~KLBackgroundWriter() { pool_.waitForDone(); }

void KLBackgroundWriter::write(KLDocumentWrite write, const QString& path, Done done) {
  ++queued_;
  // The writer outlives the task: its destructor waits for the pool. The
  // outcome is posted to it, and dropped if it is gone by then.
  pool_.start([this, write = std::move(write), path, done = std::move(done)]() mutable {
    KLError error;
    const bool written = write(path, &error);
    // The snapshot's values are let go here, on the writing thread.
    write = nullptr;
    QMetaObject::invokeMethod(
        this,
        [this, written, error, done = std::move(done)] {
          --queued_;
          if (done) done(written, error);
        },
        Qt::QueuedConnection);
  });
}

void KLBackgroundWriter::waitForWrites() {
  pool_.waitForDone();
  // The outcomes are posted to this object: told now, in order.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
