#pragma once

// KLBackgroundWriter: document writes (KLDocumentWrite) on a thread of their
// own, so that serializing and syncing a large document to disk does not
// hold up the windows.
//
// - One write at a time, in the order asked: two copies of a document are
//   never being written at once, and a later write never overtakes an
//   earlier one.
// - write(): queues the write and returns at once; `done` is called on the
//   thread that owns the writer (the main thread) with the outcome, after
//   the write ended, in the order the writes were asked. A writer destroyed
//   first still finishes the writes asked, without calling `done`.
// - isBusy() tells whether a write is queued or running (its `done` not yet
//   called); waitForWrites() blocks until every write asked has ended and
//   makes their `done` calls before it returns.
//
// Made and used on one thread.

#include "KLPlatformDocument.h"

#include <QObject>
#include <QThreadPool>

#include <functional>

class KLBackgroundWriter : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(bool written, const KLError& error)>;

  explicit KLBackgroundWriter(QObject* parent = nullptr);
  ~KLBackgroundWriter() override;

  void write(KLDocumentWrite write, const QString& path, Done done);
  bool isBusy() const { return queued_ > 0; }
  void waitForWrites();

 private:
  QThreadPool pool_;
  int queued_ = 0;
};
