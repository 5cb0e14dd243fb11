#include "KLCliProgress.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

KLCliProgress::KLCliProgress() : terminal_(isatty(fileno(stderr)) != 0) {}

void KLCliProgress::draw(qint64 done, qint64 total) {
  if (!terminal_) return;
  constexpr int kWidth = 40;
  const double fraction = total > 0 ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 0.0;
  const int filled = static_cast<int>(fraction * kWidth);
  std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", kWidth - filled, "",
               static_cast<int>(fraction * 100));
  std::fflush(stderr);
  drawn_ = true;
}

void KLCliProgress::end() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}
