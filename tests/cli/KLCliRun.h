#pragma once

// Runs the built kinoloom-cli with arguments and standard input.

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

struct CliRun {
  int status = -1;
  QString out;
  QString err;
};

inline CliRun cli(const QStringList& args, const QByteArray& input = {}) {
  QProcess process;
  process.start(QStringLiteral(KINOLOOM_CLI_PATH), args);
  EXPECT_TRUE(process.waitForStarted());
  process.write(input);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}
