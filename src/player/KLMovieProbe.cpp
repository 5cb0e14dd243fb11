#include "KLMovieProbe.h"

KLMovieProbe::~KLMovieProbe() { cancel(); finish(); }

void KLMovieProbe::cancel() {
  if (cancelled_) cancelled_->store(true);
  ++serial_;
  probing_ = false;
  path_.clear();
}

void KLMovieProbe::finish() {
  if (thread_.joinable()) thread_.join();
}

void KLMovieProbe::probe(const QString& path, Done done) {
  cancel();
  finish();
  const std::uint64_t serial = serial_;
  probing_ = true;
  path_ = path;
  cancelled_ = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, path, serial, cancelled = cancelled_, done = std::move(done)]() mutable {
    QString error;
    std::optional<KLMovieInfo> info = KLMovieInfo::read(path, &error, cancelled.get());
    // The answer goes to this object's thread. The destructor joins this
    // thread before the object goes, and Qt drops what is queued for an
    // object that is gone.
    QMetaObject::invokeMethod(
        this,
        [this, serial, info = std::move(info), error, done = std::move(done)] {
          if (serial != serial_) return;  // cancelled, or another probe since
          probing_ = false;
          path_.clear();
          finish();
          done(info, error);
        },
        Qt::QueuedConnection);
  });
}
