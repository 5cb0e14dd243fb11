#pragma once

// KLCliProgress: a progress bar on standard error while a long command runs,
// drawn only when standard error is a terminal (pipes and logs get nothing).
//
//   [##########                              ]  25%
//
// draw() redraws the bar in place; end() clears its line, before anything
// else is printed.

#include <QtGlobal>

class KLCliProgress {
 public:
  KLCliProgress();
  ~KLCliProgress() { end(); }
  KLCliProgress(const KLCliProgress&) = delete;
  KLCliProgress& operator=(const KLCliProgress&) = delete;

  bool shown() const { return terminal_; }
  void draw(qint64 done, qint64 total);
  void end();

 private:
  bool terminal_ = false;
  bool drawn_ = false;
};
