// Showing the frame of a note in a review movie: a ten-minute 1080p H.264
// movie (made by ffmpeg at the first run and kept in the temporary folder),
// twenty frames spread over it, each sought and drawn.
//
// - ShowFrame_Player: KLMoviePlayer, as the notes window uses it: a precise
//   seek to the frame, the wait for it, the picture drawn at the movie's size
//   on the CPU.
// - ShowFrame_NotesWindow: the whole gesture in a notes window with the
//   movie attached (the CPU renderer, offscreen): a note selected in the
//   table, until the movie view has drawn its frame.
// - ShowFrame_Engine: the same seek, wait and software render made with
//   libmpv's own calls on a handle of its own: the floor.
// - PlayBackward_Start: J on a frame of the movie, paused, until the engine
//   has a picture of an earlier frame to draw: how long backward play takes
//   to start on long-GOP H.264. PlayForward_Start, the same for L, is its
//   baseline, and PlayBackward_Engine the same J made with libmpv's own
//   calls (the floor).
// All run on the engine's threads, so they compare by the wall clock.

#include "KLBenchSupport.h"
#include "player/KLMovieInfo.h"
#include "player/KLMoviePlayer.h"
#include "player/KLPlayerPanel.h"
#include "documents/KLEditorNotesDocument.h"
#include "widgets/KLTableView.h"
#include "windows/notes/KLEditorNotesWindowController.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <functional>

namespace {

constexpr int kSeconds = 600;

// The movie, made once; empty when ffmpeg is missing or fails.
const QString& movie() {
  static const QString path = [] {
    const QString file = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                             .filePath(QStringLiteral("kinoloom_player_bench_1080p_%1s.mov").arg(kSeconds));
    if (QFileInfo(file).size() > 0) return file;
    std::fprintf(stderr, "Making a %d-second 1080p movie with ffmpeg (once)...\n", kSeconds);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("testsrc2=s=1920x1080:r=24000/1001:d=%1").arg(kSeconds), "-c:v", "libx264",
                            "-preset", "veryfast", "-g", "48", "-pix_fmt", "yuv420p", "-timecode", "01:00:00:00",
                            file + ".part.mov"});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
      std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
      return QString();
    }
    QFile::rename(file + ".part.mov", file);
    return file;
  }();
  return path;
}

// Twenty frames over the whole movie, in an order that jumps about.
std::vector<std::int64_t> framesToShow(std::int64_t count) {
  std::vector<std::int64_t> frames;
  for (std::int64_t i = 0; i < 20; ++i) frames.push_back((i * 7919 + 101) * 13 % count);
  return frames;
}

void ShowFrame_Player(benchmark::State& state) {
  QString error;
  const std::optional<KLMovieInfo> info = movie().isEmpty() ? std::nullopt : KLMovieInfo::read(movie(), &error);
  KLMoviePlayer player(KLMoviePlayer::Options{.audio = false});
  if (!info || !player.open(*info, &error)) {
    state.SkipWithError(("no movie: " + error.toStdString()).c_str());
    return;
  }
  const std::vector<std::int64_t> frames = framesToShow(info->frameCount);
  std::size_t next = 0;
  for (auto _ : state) {
    player.seekToFrame(frames[next++ % frames.size()]);
    if (!player.waitForFrame(10000)) state.SkipWithError("the frame did not come");
    benchmark::DoNotOptimize(player.renderSoftware());
  }
}

void ShowFrame_NotesWindow(benchmark::State& state) {
  QString error;
  const std::optional<KLMovieInfo> info = movie().isEmpty() ? std::nullopt : KLMovieInfo::read(movie(), &error);
  if (!info) {
    state.SkipWithError(("no movie: " + error.toStdString()).c_str());
    return;
  }
  KLMoviePlayer::Options quiet;
  quiet.audio = false;
  quiet.renderer = KLMoviePlayer::Renderer::Software;
  KLEditorNotesWindowController::setPlayerOptions(quiet);
  // A note at each frame shown, in the movie's own timecode; the notes sort
  // by their in points, so the rows follow the frames' order.
  KLEditorNotesDocument document;
  const KLTimecode start = *KLTimecode::timecodeWithString(std::string_view("01:00:00:00"), 24, true, false);
  document.setProgramStartTC(start);
  std::vector<std::int64_t> frames = framesToShow(info->frameCount);
  for (const std::int64_t frame : frames) {
    auto note = std::make_shared<KLEditorNote>();
    note->setPgmInTC(start.timecodeByAddingFrames(std::int32_t(frame)));
    note->setPgmOutTC(start.timecodeByAddingFrames(std::int32_t(frame + 24)));
    note->setTitle(QStringLiteral("Note at frame %1").arg(frame));
    document.appendEditorNote(note);
  }
  std::vector<std::int64_t> sorted = frames;
  std::sort(sorted.begin(), sorted.end());
  KLEditorNotesWindowController controller;
  controller.setDocument(&document);
  controller.window();  // made, as a window on screen is
  document.setReviewMoviePath(movie());
  // The movie is read on a thread of its own.
  QElapsedTimer opening;
  opening.start();
  while (controller.isOpeningMovie() && opening.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  KLPlayerPanel* panel = controller.playerPanel();
  if (!controller.movieClock()) {
    state.SkipWithError("the movie did not open in the window");
    return;
  }
  KLTableView& table = *controller.notesTableView();
  std::size_t next = 0;
  for (auto _ : state) {
    // The frames in the same jumping order as the others.
    const std::int64_t frame = frames[next++ % frames.size()];
    const int row = int(std::lower_bound(sorted.begin(), sorted.end(), frame) - sorted.begin());
    table.selectRowAlone(row);
    if (!panel->player().waitForFrame(10000)) state.SkipWithError("the frame did not come");
    // The view draws it.
    panel->pictureView()->repaint();
  }
  controller.setDocument(nullptr);
  KLEditorNotesWindowController::setPlayerOptions(std::nullopt);
}

void ShowFrame_Engine(benchmark::State& state) {
  QString error;
  const std::optional<KLMovieInfo> info = movie().isEmpty() ? std::nullopt : KLMovieInfo::read(movie(), &error);
  if (!info) {
    state.SkipWithError(("no movie: " + error.toStdString()).c_str());
    return;
  }
  mpv_handle* mpv = mpv_create();
  for (const auto& [name, value] : {std::pair{"vo", "libmpv"}, {"ao", "null"}, {"audio", "no"}, {"hr-seek", "yes"},
                                    {"pause", "yes"}, {"keep-open", "always"}, {"config", "no"}})
    mpv_set_option_string(mpv, name, value);
  mpv_initialize(mpv);
  mpv_render_param create[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  mpv_render_context* renderer = nullptr;
  mpv_render_context_create(&renderer, mpv, create);
  const QByteArray path = QFile::encodeName(movie());
  const char* load[] = {"loadfile", path.constData(), nullptr};
  mpv_command(mpv, load);
  const auto waitFor = [&](mpv_event_id wanted) {
    for (;;) {
      const mpv_event* event = mpv_wait_event(mpv, 10);
      if (event->event_id == wanted) return true;
      if (event->event_id == MPV_EVENT_NONE) return false;
    }
  };
  waitFor(MPV_EVENT_PLAYBACK_RESTART);
  int size[2] = {info->width, info->height};
  std::size_t stride = std::size_t(info->width) * 4;
  std::vector<unsigned char> pixels(stride * std::size_t(info->height));
  mpv_render_param draw[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                             {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                             {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                             {MPV_RENDER_PARAM_SW_POINTER, pixels.data()},
                             {MPV_RENDER_PARAM_INVALID, nullptr}};
  // The first picture drawn, so that the next one announced is a seek's.
  for (int i = 0; i < 500 && !(mpv_render_context_update(renderer) & MPV_RENDER_UPDATE_FRAME); ++i)
    mpv_wait_event(mpv, 0.002);
  mpv_render_context_render(renderer, draw);
  const std::vector<std::int64_t> frames = framesToShow(info->frameCount);
  std::size_t next = 0;
  for (auto _ : state) {
    const double seconds =
        double(frames[next++ % frames.size()]) * double(info->frameRateDenominator) / double(info->frameRateNumerator);
    const QByteArray target = QByteArray::number(seconds, 'f', 9);
    const char* seek[] = {"seek", target.constData(), "absolute+exact", nullptr};
    mpv_command(mpv, seek);
    // The restart, and the picture, which the engine may announce first.
    bool restarted = false, pictured = false;
    while (!(restarted && pictured)) {
      if (mpv_wait_event(mpv, 0.002)->event_id == MPV_EVENT_PLAYBACK_RESTART) restarted = true;
      if (mpv_render_context_update(renderer) & MPV_RENDER_UPDATE_FRAME) pictured = true;
    }
    mpv_render_context_render(renderer, draw);
    benchmark::DoNotOptimize(pixels.data());
  }
  mpv_render_context_free(renderer);
  mpv_terminate_destroy(mpv);
}

// From play(speed) until the engine has a picture of a frame past `from`
// in that direction, with the window's event loop running.
void startPlaying(benchmark::State& state, double speed) {
  QString error;
  const std::optional<KLMovieInfo> info = movie().isEmpty() ? std::nullopt : KLMovieInfo::read(movie(), &error);
  KLMoviePlayer player(KLMoviePlayer::Options{.audio = false});
  if (!info || !player.open(*info, &error)) {
    state.SkipWithError(("no movie: " + error.toStdString()).c_str());
    return;
  }
  const std::vector<std::int64_t> frames = framesToShow(info->frameCount);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::int64_t from = std::max<std::int64_t>(frames[next++ % frames.size()], 100);
    player.seekToFrame(from);
    if (!player.waitForFrame(10000)) state.SkipWithError("the frame did not come");
    player.renderSoftware();
    QElapsedTimer timer;
    timer.start();
    player.play(speed);
    bool started = false;
    while (!started && timer.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      const std::int64_t frame = player.currentFrame();
      started = player.hasNewFrame() && (speed < 0 ? frame < from : frame > from);
    }
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (!started) state.SkipWithError("playback did not start");
    player.setPaused(true);
  }
}

void PlayBackward_Start(benchmark::State& state) { startPlaying(state, -1.0); }

// The same J with libmpv's own calls on a handle of its own, with the same
// options, its pictures drawn as they come: the floor.
void PlayBackward_Engine(benchmark::State& state) {
  QString error;
  const std::optional<KLMovieInfo> info = movie().isEmpty() ? std::nullopt : KLMovieInfo::read(movie(), &error);
  if (!info) {
    state.SkipWithError(("no movie: " + error.toStdString()).c_str());
    return;
  }
  mpv_handle* mpv = mpv_create();
  for (const auto& [name, value] :
       {std::pair{"vo", "libmpv"}, {"ao", "null"}, {"audio", "no"}, {"hr-seek", "yes"}, {"pause", "yes"},
        {"keep-open", "always"}, {"config", "no"}, {"demuxer-backward-playback-step", "2"}})
    mpv_set_option_string(mpv, name, value);
  mpv_initialize(mpv);
  mpv_render_param create[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  mpv_render_context* renderer = nullptr;
  mpv_render_context_create(&renderer, mpv, create);
  int size[2] = {info->width, info->height};
  std::size_t stride = std::size_t(info->width) * 4;
  std::vector<unsigned char> pixels(stride * std::size_t(info->height));
  mpv_render_param draw[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                             {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                             {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                             {MPV_RENDER_PARAM_SW_POINTER, pixels.data()},
                             {MPV_RENDER_PARAM_INVALID, nullptr}};
  // Events handled and pictures drawn until `done` says so.
  const auto until = [&](const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) {
      mpv_wait_event(mpv, 0.001);
      if (mpv_render_context_update(renderer) & MPV_RENDER_UPDATE_FRAME) mpv_render_context_render(renderer, draw);
    }
  };
  const auto position = [&] {
    double seconds = -1;
    mpv_get_property(mpv, "time-pos", MPV_FORMAT_DOUBLE, &seconds);
    return seconds;
  };
  const QByteArray path = QFile::encodeName(movie());
  const char* load[] = {"loadfile", path.constData(), nullptr};
  mpv_command(mpv, load);
  until([&] { return position() >= 0; });
  const std::vector<std::int64_t> frames = framesToShow(info->frameCount);
  std::size_t next = 0;
  for (auto _ : state) {
    const double from = double(std::max<std::int64_t>(frames[next++ % frames.size()], 100)) *
                        double(info->frameRateDenominator) / double(info->frameRateNumerator);
    const QByteArray target = QByteArray::number(from, 'f', 9);
    const char* seek[] = {"seek", target.constData(), "absolute+exact", nullptr};
    mpv_command(mpv, seek);
    until([&] { return std::abs(position() - from) < 0.001; });
    QElapsedTimer timer;
    timer.start();
    mpv_set_property_string(mpv, "play-dir", "-");
    mpv_set_property_string(mpv, "pause", "no");
    until([&] { return position() >= 0 && position() < from - 0.001; });
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    mpv_set_property_string(mpv, "pause", "yes");
    mpv_set_property_string(mpv, "play-dir", "+");
  }
  mpv_render_context_free(renderer);
  mpv_terminate_destroy(mpv);
}
void PlayForward_Start(benchmark::State& state) { startPlaying(state, 1.0); }

BENCHMARK(ShowFrame_Player)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(ShowFrame_NotesWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(ShowFrame_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(PlayBackward_Start)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(PlayForward_Start)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(PlayBackward_Engine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  KLRunBenchmarks(&argc, argv,
                  {KLBenchRatio{"Show a note's frame, 1080p H.264: player / engine alone", "ShowFrame_Player",
                                "ShowFrame_Engine", true},
                   KLBenchRatio{"Select a note until its frame is drawn: window / engine alone",
                                "ShowFrame_NotesWindow", "ShowFrame_Engine", true},
                   KLBenchRatio{"Start playing, 1080p long-GOP H.264: J (backward) / L (forward)", "PlayBackward_Start",
                                "PlayForward_Start", true},
                   KLBenchRatio{"Start playing backward (J): player / engine alone", "PlayBackward_Start",
                                "PlayBackward_Engine", true}});
  return 0;
}
