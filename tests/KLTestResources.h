#pragma once

// What some tests need from outside the repository: the sample exports in
// shared/samples beside it, python3 (whose plistlib checks the files we
// write), and the build of OpenTimelineIO in shared/tools/otio, whose
// readers check our exports. In a plain checkout without them those tests are skipped, saying
// what is missing; where CI=true they fail instead, since CI must run them.

#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

inline bool klRunningInCI() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

// The folder of the sample exports, with a trailing slash.
inline QString klSamplesFolder() { return QStringLiteral(KINOLOOM_SAMPLES_DIR) + QLatin1Char('/'); }

// Ends the test (skipped, or failed under CI) when `present` is false.
#define KL_REQUIRE(present, what)                                                          \
  do {                                                                                     \
    if (!(present)) {                                                                      \
      if (klRunningInCI()) {                                                               \
        FAIL() << "CI needs " << (what);                                                   \
      } else {                                                                             \
        GTEST_SKIP() << "skipped: " << (what) << " is not available on this machine";      \
      }                                                                                    \
    }                                                                                      \
  } while (false)

#define KL_REQUIRE_SAMPLES()                                                                 \
  KL_REQUIRE(QFileInfo(klSamplesFolder() + "xmeml").isDir(),                                 \
             "the sample exports in " + klSamplesFolder().toStdString() + " (shared/ beside the repository)")

// The folder of the OpenTimelineIO build (for PYTHONPATH).
inline QString klOtioFolder() { return QStringLiteral(KINOLOOM_OTIO_DIR); }

#define KL_REQUIRE_OTIO()                                                                        \
  KL_REQUIRE(!QStandardPaths::findExecutable("python3").isEmpty() &&                             \
                 QFileInfo(klOtioFolder() + "/opentimelineio/__init__.py").isFile(),             \
             "python3 and OpenTimelineIO in " + klOtioFolder().toStdString() + " (shared/ beside the repository)")

#define KL_REQUIRE_PYTHON3() KL_REQUIRE(!QStandardPaths::findExecutable("python3").isEmpty(), std::string("python3"))
