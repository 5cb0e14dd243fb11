#pragma once

// Movies for the tests, made by ffmpeg at test time.

#include "KLTestResources.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A movie made for the test by ffmpeg: each frame shows its own number in
// sixteen blocks, one bit each (white for 1), 20 pixels wide, least
// significant bit on the left, so that the picture tells which frame the
// player shows. Encoded losslessly, with a keyframe every twelve frames so
// that a precise seek has to decode past one. `filters` go after the
// picture's (to retime the frames), `options` before the file's name.
inline QString klMakeMovie(const QTemporaryDir& folder, const QString& name, const QString& rate, const QString& timecode,
                           double seconds, const QString& filters = {}, const QStringList& options = {}) {
  const QString path = folder.filePath(name);
  QString chain = "format=gray,geq=lum='255*mod(floor(N/pow(2\\,floor(X/20)))\\,2)'";
  if (!filters.isEmpty()) chain += "," + filters;
  chain += ",format=yuv420p";
  QStringList arguments = {"-v", "error", "-y", "-f", "lavfi", "-i",
                           QStringLiteral("color=c=black:s=320x64:r=%1:d=%2").arg(rate).arg(seconds), "-vf", chain,
                           "-c:v", "libx264", "-qp", "0", "-g", "12"};
  if (!timecode.isEmpty()) arguments << "-timecode" << timecode;
  arguments << options << path;
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", arguments);
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
    ADD_FAILURE() << "ffmpeg: " << ffmpeg.readAllStandardError().toStdString();
    return {};
  }
  return path;
}

inline int klFrameShown(const QImage& image) {
  int frame = 0;
  for (int bit = 0; bit < 16; ++bit) {
    if (qGreen(image.pixel(bit * 20 + 10, 32)) > 128) frame |= 1 << bit;
  }
  return frame;
}

#define KL_REQUIRE_FFMPEG() KL_REQUIRE(!QStandardPaths::findExecutable("ffmpeg").isEmpty(), std::string("ffmpeg"))

