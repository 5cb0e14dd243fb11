#pragma once

// KLMovieProbe: reads what a movie says about itself (KLMovieInfo::read) on
// a thread of its own, so that a window never waits on a slow disk, a file
// of a thousand streams or a huge picture.
//
// - probe(path, done) starts a read; `done(info, error)` is called later on
//   the probe's own thread (the thread that made it), from its event loop.
//   A new probe() or cancel() cancels the read under way: its `done` is
//   never called.
// - isProbing() is true from probe() until its `done` has been called.
// - The destructor cancels the read and waits for its thread; a cancelled
//   read stops at libavformat's next look at its interrupt.

#include "KLMovieInfo.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class KLMovieProbe : public QObject {
 public:
  using Done = std::function<void(const std::optional<KLMovieInfo>& info, const QString& error)>;

  KLMovieProbe() = default;
  ~KLMovieProbe() override;
  KLMovieProbe(const KLMovieProbe&) = delete;
  KLMovieProbe& operator=(const KLMovieProbe&) = delete;

  void probe(const QString& path, Done done);
  void cancel();
  bool isProbing() const { return probing_; }
  // The path being read, while isProbing().
  const QString& path() const { return path_; }

 private:
  void finish();

  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
  std::uint64_t serial_ = 0;
  bool probing_ = false;
  QString path_;
};
