#include "player/KLMovieClock.h"
#include "player/KLMovieInfo.h"
#include "player/KLMovieProbe.h"
#include "player/KLMoviePlayer.h"
#include "player/KLMovieView.h"
#include "player/KLPlayerPanel.h"

#include "KLTestMovies.h"
#include "KLTestResources.h"

#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct Rate {
  const char* ffmpegRate;
  const char* timecode;
  const char* format;  // the timecode format the movie's frames count in
  const char* frame60;  // the timecode sixty frames after the start
};

}  // namespace

TEST(KLMovieInfo, ReadsTheRateTheFramesAndTheStartTimecodeAtEachRate) {
  KL_REQUIRE_FFMPEG();
  QTemporaryDir folder;
  const Rate rates[] = {{"24000/1001", "01:00:00:00", "23.98 NDF", "01:00:02:12"},
                        {"25", "10:00:00:00", "25.00", "10:00:02:10"},
                        // Sixty frames from 00:00:59;00 cross the minute,
                        // where 00:01:00;00 and ;01 are not counted.
                        {"30000/1001", "00:00:59;00", "29.97 DF", "00:01:01;02"},
                        {"30000/1001", "00:00:59:00", "29.97 NDF", "00:01:01:00"}};
  for (const Rate& rate : rates) {
    SCOPED_TRACE(rate.format);
    const QString path = klMakeMovie(folder, QStringLiteral("m%1.mov").arg(rate.format).remove(' '), rate.ffmpegRate,
                                   rate.timecode, 3);
    QString error;
    const std::optional<KLMovieInfo> info = KLMovieInfo::read(path, &error);
    ASSERT_TRUE(info) << error.toStdString();
    EXPECT_EQ(info->width, 320);
    EXPECT_EQ(info->height, 64);
    EXPECT_EQ(info->startTimecode, QString::fromLatin1(rate.timecode));
    ASSERT_TRUE(info->timecodeFormat());
    EXPECT_EQ(info->timecodeFormat()->name(), rate.format);
    // A program starting at zero in the movie's format: the movie's own start counts.
    const KLMovieClock clock(*info, KLTimecode::timecodeWithFramesSinceZero(0, *info->timecodeFormat()));
    const KLTimecode first = clock.startTC();
    EXPECT_EQ(first.stringValue(), QString::fromLatin1(rate.timecode).toStdString());
    EXPECT_EQ(clock.timecodeOfFrame(60).stringValue(), rate.frame60);
    EXPECT_NEAR(double(info->frameCount), 3 * info->framesPerSecond(), 1.0);
  }
}

TEST(KLMovieInfo, AMovieWithoutTimecodeStartsAtTheFallbackAndBadFilesSayWhy) {
  KL_REQUIRE_FFMPEG();
  QTemporaryDir folder;
  const QString path = klMakeMovie(folder, "plain.mp4", "25", QString(), 1);
  QString error;
  const std::optional<KLMovieInfo> info = KLMovieInfo::read(path, &error);
  ASSERT_TRUE(info) << error.toStdString();
  EXPECT_TRUE(info->startTimecode.isEmpty());
  const KLTimecode fallback = *KLTimecode::timecodeWithString(std::string_view("01:00:00:00"), 25, false, false);
  EXPECT_EQ(KLMovieClock(*info, fallback).startTC(), fallback);

  // A rate no timecode format counts.
  const QString odd = klMakeMovie(folder, "odd.mov", "15", QString(), 1);
  const std::optional<KLMovieInfo> oddInfo = KLMovieInfo::read(odd, &error);
  ASSERT_TRUE(oddInfo) << error.toStdString();
  EXPECT_FALSE(oddInfo->timecodeFormat());

  EXPECT_FALSE(KLMovieInfo::read(folder.filePath("missing.mov"), &error));
  EXPECT_EQ(error.toStdString(), "The movie \"" + folder.filePath("missing.mov").toStdString() +
                                     "\" could not be opened: there is no such file.");
  QFile text(folder.filePath("notes.mov"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("these are notes, not a movie\n");
  text.close();
  error.clear();
  EXPECT_FALSE(KLMovieInfo::read(text.fileName(), &error));
  EXPECT_TRUE(error.startsWith("The movie \"" + text.fileName() + "\" could not be opened: ")) << error.toStdString();
}

// What could hold a window is refused: a pipe at once (its open would wait
// for a writer), a read past its deadline, a file of more streams than any
// movie has. A probe answers on its own thread's event loop, and a
// cancelled one never answers.
TEST(KLMovieInfo, WhatCouldHoldTheWindowIsRefused) {
  KL_REQUIRE_FFMPEG();
  QTemporaryDir folder;
  const QString pipe = folder.filePath("pipe.mov");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  QString error;
  EXPECT_FALSE(KLMovieInfo::read(pipe, &error));
  EXPECT_EQ(error, "The movie \"" + pipe + "\" could not be opened: it is not a regular file.");

  const QString movie = klMakeMovie(folder, "late.mov", "25", "01:00:00:00", 1);
  EXPECT_FALSE(KLMovieInfo::read(movie, &error, nullptr, std::chrono::milliseconds(0)));
  EXPECT_TRUE(error.endsWith("it did not say what it holds within 0 seconds.")) << error.toStdString();
  std::atomic<bool> cancelled{true};
  EXPECT_FALSE(KLMovieInfo::read(movie, &error, &cancelled));
  EXPECT_TRUE(error.endsWith("the look was cancelled.")) << error.toStdString();

  const QString streams = folder.filePath("streams.nut");
  QStringList arguments = {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=16x16:r=25:d=0.04"};
  for (unsigned i = 0; i <= KLMovieInfo::kMaxStreams; ++i) arguments << "-map" << "0:v";
  arguments << "-c:v" << "rawvideo" << streams;
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", arguments);
  ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
  EXPECT_FALSE(KLMovieInfo::read(streams, &error));
  EXPECT_TRUE(error.startsWith("The movie \"" + streams + "\" could not be opened: ")) << error.toStdString();

  // A picture past 8192 x 8192 is refused without being decoded.
  const QString huge = folder.filePath("huge.png");
  QProcess still;
  still.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=8200x8200", "-frames:v", "1", huge});
  ASSERT_TRUE(still.waitForFinished(60000) && still.exitCode() == 0) << still.readAllStandardError().toStdString();
  EXPECT_FALSE(KLMovieInfo::read(huge, &error));
  EXPECT_TRUE(error.endsWith("its picture is larger than 8192 \u00d7 8192, or of no known size.")) << error.toStdString();

  KLMovieProbe probe;
  std::optional<QString> answer;
  probe.probe(pipe, [&](const std::optional<KLMovieInfo>& info, const QString& why) { answer = info ? QString() : why; });
  EXPECT_TRUE(probe.isProbing());
  EXPECT_FALSE(answer);  // not before the event loop runs
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
  EXPECT_TRUE(answer->endsWith("it is not a regular file.")) << answer->toStdString();
  EXPECT_FALSE(probe.isProbing());
  answer.reset();
  probe.probe(movie, [&](const std::optional<KLMovieInfo>&, const QString&) { answer = QStringLiteral("answered"); });
  probe.cancel();
  QTest::qWait(300);
  EXPECT_FALSE(answer);
  EXPECT_FALSE(probe.isProbing());
}

TEST(KLMoviePlayer, SeeksAndStepsToExactlyTheFrameAskedForAtEachRate) {
  KL_REQUIRE_FFMPEG();
  QTemporaryDir folder;
  for (const char* rate : {"24000/1001", "25", "30000/1001"}) {
    SCOPED_TRACE(rate);
    const QString path = klMakeMovie(folder, QStringLiteral("seek%1.mov").arg(QString(rate).remove('/')), rate,
                                   "01:00:00:00", 4);
    QString error;
    const std::optional<KLMovieInfo> info = KLMovieInfo::read(path, &error);
    ASSERT_TRUE(info) << error.toStdString();
    KLMoviePlayer player(KLMoviePlayer::Options{.audio = false});
    ASSERT_TRUE(player.open(*info, &error)) << error.toStdString();
    EXPECT_EQ(player.currentFrame(), 0);
    // Forward, back past a keyframe, onto keyframes and their neighbours,
    // the last frame, and beyond it (held at the last).
    const std::int64_t last = info->frameCount - 1;
    for (const std::int64_t frame : {std::int64_t(1), std::int64_t(37), std::int64_t(11), std::int64_t(12),
                                     std::int64_t(13), std::int64_t(0), last, last + 50}) {
      SCOPED_TRACE(frame);
      player.seekToFrame(frame);
      ASSERT_TRUE(player.waitForFrame());
      const std::int64_t expected = std::min(frame, last);
      EXPECT_EQ(player.currentFrame(), expected);
      EXPECT_EQ(klFrameShown(player.renderSoftware()), expected);
    }
    player.seekToFrame(20);
    ASSERT_TRUE(player.waitForFrame());
    for (const std::int64_t step : {1, 1, -1, 10, -10, -10}) {
      const std::int64_t expected = player.currentFrame() + step;
      player.stepFrames(step);
      ASSERT_TRUE(player.waitForFrame());
      EXPECT_EQ(klFrameShown(player.renderSoftware()), expected);
    }
  }
}

TEST(KLMoviePlayer, AFileTheEngineCannotPlaySaysWhy) {
  QTemporaryDir folder;
  KLMovieInfo info;
  info.path = folder.filePath("gone.mov");
  info.frameRateNumerator = 25;
  KLMoviePlayer player(KLMoviePlayer::Options{.audio = false});
  QString error;
  EXPECT_FALSE(player.open(info, &error, 5000));
  EXPECT_TRUE(error.startsWith("The movie \"" + info.path + "\" could not be played: ")) << error.toStdString();
  EXPECT_FALSE(player.isOpen());
  // Nothing but a local file is played, whatever a document names.
  for (const char* named : {"https://example.com/cut.mov", "lavfi://testsrc", "cut.mov"}) {
    info.path = QString::fromLatin1(named);
    EXPECT_FALSE(player.open(info, &error, 5000)) << named;
    EXPECT_TRUE(error.endsWith("could not be played: it is not a file on this computer.")) << error.toStdString();
  }
}

// The view draws the frame the player shows, whole and undistorted, and the
// next one when the player has it, without being asked.
TEST(KLMovieView, DrawsTheFrameThePlayerShows) {
  KL_REQUIRE_FFMPEG();
  QTemporaryDir folder;
  const QString path = klMakeMovie(folder, "view.mov", "25", "10:00:00:00", 2);
  QString error;
  const std::optional<KLMovieInfo> info = KLMovieInfo::read(path, &error);
  ASSERT_TRUE(info) << error.toStdString();
  KLMoviePlayer player(KLMoviePlayer::Options{.audio = false});
  ASSERT_TRUE(player.open(*info, &error)) << error.toStdString();
  KLMovieView view;
  view.setPlayer(&player);
  view.resize(320, 64);  // the movie's own size: its pixels as they are
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  for (const int frame : {29, 30, 7}) {
    SCOPED_TRACE(frame);
    player.seekToFrame(frame);
    // Without waitForFrame: the player says when the frame is there.
    (void)QTest::qWaitFor([&] { return klFrameShown(view.grab().toImage()) == frame; }, 5000);
    EXPECT_EQ(klFrameShown(view.grab().toImage()), frame);
  }
  // Twice as wide as the movie's shape allows: black bars beside it.
  view.resize(640, 64);
  const QImage wide = view.grab().toImage();
  EXPECT_EQ(wide.pixelColor(10, 32), QColor(Qt::black));
  EXPECT_EQ(wide.pixelColor(630, 32), QColor(Qt::black));
}


// A copy cut short: the file's index names 500 frames, its data ends near
// the middle. The player shows the last frame the file holds for any frame
// past it, names that frame and no other, and says from where the movie
// cannot be read, whether the index told (as read) or the engine found the
// end itself (a file whose index says nothing of it), and when playing
// into it. A file cut before its index is damaged, in those words.
TEST(KLMoviePlayer, AFileThatEndsEarlyHoldsItsLastFrameAndSaysWhereItEnds) {
  KL_REQUIRE_FFMPEG();
  QTemporaryDir folder;
  const QString whole = klMakeMovie(folder, "whole.mov", "25", "01:00:00:00", 20, {}, {"-movflags", "+faststart"});
  const QString plain = klMakeMovie(folder, "plain.mov", "25", "01:00:00:00", 20);
  const auto cut = [&](const QString& from, const QString& name) {
    QFile in(from);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QFile out(folder.filePath(name));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() / 2));
    return out.fileName();
  };
  QString error;
  EXPECT_FALSE(KLMovieInfo::read(cut(plain, "damaged.mov"), &error));
  EXPECT_TRUE(error.endsWith("could not be opened: the movie is damaged or incomplete.")) << error.toStdString();

  const std::optional<KLMovieInfo> info = KLMovieInfo::read(cut(whole, "short.mov"), &error);
  ASSERT_TRUE(info) << error.toStdString();
  EXPECT_EQ(info->frameCount, 500);
  const std::int64_t readable = info->readableFrameCount;
  ASSERT_GT(readable, 100);
  ASSERT_LT(readable, 400);
  for (const bool indexTells : {true, false}) {
    SCOPED_TRACE(indexTells ? "as read" : "found by the engine");
    KLMovieInfo movie = *info;
    if (!indexTells) movie.readableFrameCount = -1;
    KLMoviePlayer player(KLMoviePlayer::Options{.audio = false});
    std::vector<std::int64_t> said;
    QObject::connect(&player, &KLMoviePlayer::unreadableFrom, [&said](std::int64_t frame) { said.push_back(frame); });
    ASSERT_TRUE(player.open(movie, &error)) << error.toStdString();
    EXPECT_EQ(said.empty(), !indexTells);
    for (const std::int64_t frame : {std::int64_t(100), readable + 30, std::int64_t(499), std::int64_t(40)}) {
      SCOPED_TRACE(frame);
      player.seekToFrame(frame);
      ASSERT_TRUE(player.waitForFrame(10000));
      const std::int64_t expected = std::min(frame, readable - 1);
      std::int64_t named = -1;
      const QMetaObject::Connection heard =
          QObject::connect(&player, &KLMoviePlayer::frameChanged, [&named](std::int64_t at) { named = at; });
      // The engine may say where it is a moment after it shows the frame.
      (void)QTest::qWaitFor([&] { return player.currentFrame() == expected; }, 2000);
      EXPECT_EQ(player.currentFrame(), expected);
      if (frame > readable) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !said.empty(); }, 2000));
        EXPECT_EQ(said.back(), readable);
      }
      QObject::disconnect(heard);
      EXPECT_TRUE(named == -1 || named == expected) << named;
      EXPECT_EQ(klFrameShown(player.renderSoftware()), expected);
    }
    EXPECT_EQ(player.readableEnd(), readable);
  }
  // Played into the missing part: the engine stops at the file's last frame
  // and the readout names it.
  KLMovieInfo movie = *info;
  movie.readableFrameCount = -1;
  KLMoviePlayer player(KLMoviePlayer::Options{.audio = false});
  std::int64_t said = -1;
  std::int64_t named = -1;
  QObject::connect(&player, &KLMoviePlayer::unreadableFrom, [&said](std::int64_t frame) { said = frame; });
  QObject::connect(&player, &KLMoviePlayer::frameChanged, [&named](std::int64_t frame) { named = frame; });
  ASSERT_TRUE(player.open(movie, &error)) << error.toStdString();
  player.seekToFrame(readable - 20);
  ASSERT_TRUE(player.waitForFrame());
  player.play(4.0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPaused(); }, 10000));
  QTest::qWait(200);
  EXPECT_EQ(named, readable - 1);
  EXPECT_EQ(said, readable);
  EXPECT_EQ(klFrameShown(player.renderSoftware()), readable - 1);

  // The panel's line: damage when the file's index tells it, else only
  // where the picture ends (a longer sound track gives a longer movie too).
  for (const bool indexTells : {true, false}) {
    KLMovieInfo shown = *info;
    if (!indexTells) shown.readableFrameCount = -1;
    KLPlayerPanel panel(KLMoviePlayer::Options{.audio = false});
    ASSERT_TRUE(panel.openMovie(shown, &error)) << error.toStdString();
    panel.setTimecodeText([](std::int64_t frame) { return QStringLiteral("frame %1").arg(frame); });
    panel.seekToFrame(499);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.warningLabel()->text().isEmpty(); }, 5000));
    EXPECT_EQ(panel.warningLabel()->text(),
              indexTells ? QStringLiteral("The movie is damaged or incomplete: its file ends at frame %1, and nothing "
                                          "from frame %2 on can be read.")
                               .arg(readable - 1)
                               .arg(readable)
                         : QStringLiteral("The movie's picture ends at frame %1: nothing from frame %2 on can be shown.")
                               .arg(readable - 1)
                               .arg(readable));
  }
}

// A variable-rate movie: frames 400 ticks apart (of 10,000 a second), with
// half a frame more after every tenth. Frame n of the average rate shows
// the frame on display at n's time (the last that starts at or before it),
// and the readout names n.
TEST(KLMoviePlayer, AVariableRateMovieShowsTheFrameOnDisplayAtEachTime) {
  KL_REQUIRE_FFMPEG();
  QTemporaryDir folder;
  const QString path = klMakeMovie(folder, "phone.mp4", "25", QString(), 8,
                                   "settb=1/10000,setpts='N*400+floor(N/10)*200'",
                                   {"-fps_mode", "passthrough", "-enc_time_base", "1/10000", "-video_track_timescale", "10000"});
  QString error;
  const std::optional<KLMovieInfo> info = KLMovieInfo::read(path, &error);
  ASSERT_TRUE(info) << error.toStdString();
  EXPECT_TRUE(info->variableFrameRate);
  ASSERT_EQ(info->frameCount, 200);
  const auto startOf = [](std::int64_t frame) { return frame * 400 + frame / 10 * 200; };
  // In ticks: the average rate's frame n starts at n * 10000 / rate.
  const auto onDisplay = [&](std::int64_t n) {
    const double time = double(n) * 10000.0 * double(info->frameRateDenominator) / double(info->frameRateNumerator);
    std::int64_t frame = 0;
    while (frame + 1 < 200 && double(startOf(frame + 1)) <= time + 1) ++frame;
    return frame;
  };
  KLMoviePlayer player(KLMoviePlayer::Options{.audio = false});
  ASSERT_TRUE(player.open(*info, &error)) << error.toStdString();
  int between = 0;
  for (const std::int64_t n : {3, 10, 11, 25, 48, 49, 101, 150, 7}) {
    SCOPED_TRACE(n);
    player.seekToFrame(n);
    ASSERT_TRUE(player.waitForFrame());
    EXPECT_EQ(klFrameShown(player.renderSoftware()), onDisplay(n));
    EXPECT_EQ(player.currentFrame(), n);
    // The picture starts before n's time: the engine's own seek shows the next one.
    double time = double(n) * 10000.0 * double(info->frameRateDenominator) / double(info->frameRateNumerator);
    if (double(startOf(onDisplay(n))) < time - 1) ++between;
  }
  EXPECT_GE(between, 5) << "the cases should fall between frames";
  player.seekToFrame(48);
  ASSERT_TRUE(player.waitForFrame());
  player.stepFrames(1);
  ASSERT_TRUE(player.waitForFrame());
  EXPECT_EQ(klFrameShown(player.renderSoftware()), onDisplay(49));

  // Movies at one rate say so.
  const std::optional<KLMovieInfo> steady = KLMovieInfo::read(klMakeMovie(folder, "steady.mkv", "24000/1001", {}, 3), &error);
  ASSERT_TRUE(steady) << error.toStdString();
  EXPECT_FALSE(steady->variableFrameRate);
}
