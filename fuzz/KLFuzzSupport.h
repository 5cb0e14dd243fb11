#pragma once

// What the fuzz targets share: a crash that names the broken promise, and a
// scratch file for readers that take a path.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Stops the run with a report libFuzzer keeps as a finding.
#define KL_FUZZ_CHECK(condition, message)                                              \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "broken promise: %s (%s:%d)\n", message, __FILE__, __LINE__); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (false)

// The folder for scratch files: memory (/dev/shm) where there is one.
inline QDir klFuzzScratchFolder() {
  static const QDir folder = QDir(QStringLiteral("/dev/shm")).exists() ? QDir(QStringLiteral("/dev/shm")) : QDir::temp();
  return folder;
}

// A file of this process's own in the scratch folder, holding `bytes`.
inline QString klFuzzScratchFile(const QByteArray& bytes, const char* suffix) {
  const QString path = klFuzzScratchFolder().filePath(QStringLiteral("kl-fuzz-%1%2").arg(::getpid()).arg(QLatin1String(suffix)));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::abort();
  return path;
}
