#include "KLMoviePlayer.h"

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// What the engine's reason for not playing a file means, in the user's words.
QString reasonForEngineError(int code) {
  switch (code) {
    case MPV_ERROR_LOADING_FAILED:
    case MPV_ERROR_UNKNOWN_FORMAT:
      return QStringLiteral("the movie is damaged or incomplete, or not one this computer can play.");
    case MPV_ERROR_NOTHING_TO_PLAY:
      return QStringLiteral("it holds nothing to play.");
    case MPV_ERROR_UNSUPPORTED:
    case MPV_ERROR_VO_INIT_FAILED:
    case MPV_ERROR_AO_INIT_FAILED:
      return QStringLiteral("this computer cannot show it.");
    case MPV_ERROR_NOMEM:
      return QStringLiteral("there is not enough memory.");
    default:
      return QStringLiteral("the playback engine said \u201c%1\u201d.").arg(QString::fromUtf8(mpv_error_string(code)));
  }
}

// How far before a seek the engine starts reading again when the file
// ended before the frame asked for: first a little, then more.
constexpr const char* kRetryOffsets[] = {"30", "300"};

void wakeUp(void* context) {
  auto* player = static_cast<KLMoviePlayer*>(context);
  // Called on the engine's threads: the events are taken on the player's.
  QMetaObject::invokeMethod(player, "deliverEvents", Qt::QueuedConnection);
}

}  // namespace

// The renderer's callback, on the engine's threads: one delivery at a time
// goes to the player's thread, however often the engine calls.
void KLMoviePlayer::renderUpdate(void* context) {
  auto* player = static_cast<KLMoviePlayer*>(context);
  if (player->framePosted_.exchange(true)) return;
  QMetaObject::invokeMethod(player, "deliverFrame", Qt::QueuedConnection);
}

void KLMoviePlayer::deliverFrame() {
  framePosted_ = false;
  if (!renderer_) return;
  if (!(mpv_render_context_update(renderer_) & MPV_RENDER_UPDATE_FRAME)) return;
  newFrame_ = true;
  Q_EMIT frameReady();
}

KLMoviePlayer::KLMoviePlayer(Options options, QObject* parent) : QObject(parent), options_(options), mpv_(mpv_create()) {
  recheck_.setSingleShot(true);
  recheck_.setInterval(20);
  connect(&recheck_, &QTimer::timeout, this, [this] {
    if (!open_ || seeking_) return;
    const std::int64_t frame = heldFrame(false);
    if (frame != askedFrame_) {
      Q_EMIT frameChanged(frame);
    } else if (--rechecks_ > 0) {
      recheck_.start();
    }
  });
  if (!mpv_) return;
  mpv_set_option_string(mpv_, "vo", "libmpv");
  mpv_set_option_string(mpv_, "ao", options.audio ? "" : "null");
  if (!options.audio) mpv_set_option_string(mpv_, "audio", "no");
  // Precise seeks land on the frame asked for, not the keyframe before it.
  mpv_set_option_string(mpv_, "hr-seek", "yes");
  mpv_set_option_string(mpv_, "pause", "yes");
  // The last frame stays on screen at the end instead of closing the movie.
  mpv_set_option_string(mpv_, "keep-open", "always");
  mpv_set_option_string(mpv_, "terminal", "no");
  mpv_set_option_string(mpv_, "config", "no");
  mpv_set_option_string(mpv_, "input-default-bindings", "no");
  mpv_set_option_string(mpv_, "osc", "no");
  // Playing backward, the engine reads back this far for the run of frames
  // before the one shown (from its keyframe), not a minute's worth.
  mpv_set_option_string(mpv_, "demuxer-backward-playback-step", "2");
  if (mpv_initialize(mpv_) < 0) {
    mpv_terminate_destroy(mpv_);
    mpv_ = nullptr;
    return;
  }
  if (options.renderer == Renderer::Software) {
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&renderer_, mpv_, params) < 0) renderer_ = nullptr;
    attachRenderer();
  }
  mpv_observe_property(mpv_, 0, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_, 0, "pause", MPV_FORMAT_FLAG);
  mpv_set_wakeup_callback(mpv_, wakeUp, this);
}

void KLMoviePlayer::attachRenderer() {
  if (renderer_) mpv_render_context_set_update_callback(renderer_, &KLMoviePlayer::renderUpdate, this);
}

bool KLMoviePlayer::initializeOpenGL(OpenGLResolver resolver, void* context) {
  if (renderer_) return true;
  if (!mpv_ || options_.renderer != Renderer::OpenGL) return false;
  mpv_opengl_init_params gl{resolver, context};
  mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                               {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (mpv_render_context_create(&renderer_, mpv_, params) < 0) {
    renderer_ = nullptr;
    return false;
  }
  attachRenderer();
  return true;
}

void KLMoviePlayer::renderOpenGL(int fbo, int width, int height) {
  if (!renderer_ || options_.renderer != Renderer::OpenGL) return;
  mpv_opengl_fbo target{fbo, width, height, 0};
  int flip = 1;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                               {MPV_RENDER_PARAM_FLIP_Y, &flip},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  noteDrawn();
  mpv_render_context_render(renderer_, params);
  newFrame_ = false;
}

void KLMoviePlayer::releaseOpenGL() {
  if (!renderer_ || options_.renderer != Renderer::OpenGL) return;
  mpv_render_context_set_update_callback(renderer_, nullptr, nullptr);
  mpv_render_context_free(renderer_);
  renderer_ = nullptr;
}

KLMoviePlayer::~KLMoviePlayer() {
  if (renderer_) {
    mpv_render_context_set_update_callback(renderer_, nullptr, nullptr);
    mpv_render_context_free(renderer_);
  }
  if (mpv_) {
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpv_terminate_destroy(mpv_);
  }
}

bool KLMoviePlayer::open(const KLMovieInfo& info, QString* error, int timeoutMs) {
  const auto fail = [&](const QString& reason) {
    if (error) *error = QStringLiteral("The movie \"%1\" could not be played: %2").arg(info.path, reason);
    open_ = false;
    return false;
  };
  if (!mpv_) return fail(QStringLiteral("the playback engine did not start."));
  // A local file only: the engine would also take a URL or one of its own
  // protocols for a path, and a document names the movie it plays.
  if (!QDir::isAbsolutePath(info.path)) return fail(QStringLiteral("it is not a file on this computer."));
  if (info.frameRateNumerator <= 0 || info.frameRateDenominator <= 0) {
    return fail(QStringLiteral("its frame rate is not known."));
  }
  info_ = info;
  open_ = false;
  // A movie starts forward at its own rate, whatever the last one did.
  mpv_set_property_string(mpv_, "play-dir", "+");
  double rate = 1.0;
  mpv_set_property(mpv_, "speed", MPV_FORMAT_DOUBLE, &rate);
  speed_ = 1.0;
  direction_ = "+";
  const QByteArray path = QFile::encodeName(info.path);
  const char* load[] = {"loadfile", path.constData(), "replace", nullptr};
  if (const int code = mpv_command(mpv_, load); code < 0) return fail(reasonForEngineError(code));
  const QDeadlineTimer deadline(timeoutMs);
  bool loaded = false;
  bool restarted = false;
  while (!(loaded && restarted)) {
    if (deadline.hasExpired()) return fail(QStringLiteral("the engine took too long to open it."));
    const mpv_event* event = mpv_wait_event(mpv_, std::min<double>(0.05, deadline.remainingTime() / 1000.0));
    if (event->event_id == MPV_EVENT_FILE_LOADED) loaded = true;
    if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) restarted = loaded;
    if (event->event_id == MPV_EVENT_END_FILE) {
      const auto* end = static_cast<const mpv_event_end_file*>(event->data);
      if (end && end->reason == MPV_END_FILE_REASON_ERROR) return fail(reasonForEngineError(end->error));
      if (end && end->reason != MPV_END_FILE_REASON_REDIRECT) return fail(QStringLiteral("it holds nothing to play."));
    }
  }
  double position = 0;
  mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &position);
  firstFrameTime_ = position;
  askedFrame_ = 0;
  seeking_ = false;
  restartsDue_ = 0;
  retries_ = 0;
  steppedBack_ = false;
  landedTime_ = -1;
  drawnWhilePlaying_ = false;
  mpv_set_property_string(mpv_, "hr-seek-demuxer-offset", "0");
  readableEnd_ = info.frameCount > 0 ? info.readableFrames() : std::numeric_limits<std::int64_t>::max();
  open_ = true;
  if (readableEnd_ < info.frameCount) Q_EMIT unreadableFrom(readableEnd_);
  return true;
}

void KLMoviePlayer::close() {
  if (!mpv_ || !open_) return;
  open_ = false;
  clearLoop();
  const char* stop[] = {"stop", nullptr};
  mpv_command(mpv_, stop);
}

double KLMoviePlayer::timeOfFrame(std::int64_t frame) const {
  return firstFrameTime_ + double(frame) * double(info_.frameRateDenominator) / double(info_.frameRateNumerator);
}

void KLMoviePlayer::seekToFrame(std::int64_t frame) {
  if (!open_) return;
  if (info_.frameCount > 0) frame = std::clamp<std::int64_t>(frame, 0, info_.frameCount - 1);
  if (frame >= readableEnd_) {
    // Past the part of the file that is there: its last frame, and a word.
    frame = readableEnd_ - 1;
    Q_EMIT unreadableFrom(readableEnd_);
  }
  frame = std::max<std::int64_t>(frame, 0);
  if (!seeking_ && frame == askedFrame_ && currentFrame() == frame) {
    // Already there: the engine makes no new picture; the one it has is it.
    newFrame_ = true;
    Q_EMIT frameReady();
    return;
  }
  askedFrame_ = frame;
  seekTarget_ = frame;
  if (retries_ > 0) mpv_set_property_string(mpv_, "hr-seek-demuxer-offset", "0");
  retries_ = 0;
  steppedBack_ = false;
  landedTime_ = -1;
  // A picture not yet drawn is one from before the seek: let it go, so that
  // the next one the engine announces is the seek's.
  if (renderer_ && (mpv_render_context_update(renderer_) & MPV_RENDER_UPDATE_FRAME)) skipFrame();
  newFrame_ = false;
  issueSeek();
}

void KLMoviePlayer::issueSeek() {
  seeking_ = true;
  ++restartsDue_;
  const QByteArray target = QByteArray::number(timeOfFrame(askedFrame_), 'f', 9);
  const char* seek[] = {"seek", target.constData(), "absolute+exact", nullptr};
  if (mpv_command(mpv_, seek) < 0) seeking_ = --restartsDue_ > 0;
}

bool KLMoviePlayer::atEndOfFile() const {
  int flag = 0;
  return mpv_get_property(mpv_, "eof-reached", MPV_FORMAT_FLAG, &flag) >= 0 && flag != 0;
}

void KLMoviePlayer::learnReadableEnd(std::int64_t end) {
  end = std::max<std::int64_t>(end, 1);
  if (end >= readableEnd_ || (info_.frameCount > 0 && end >= info_.frameCount)) return;
  readableEnd_ = end;
  Q_EMIT unreadableFrom(end);
}

bool KLMoviePlayer::seekLanded() {
  const bool ended = atEndOfFile();
  double position = 0;
  const bool past = mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &position) >= 0 &&
                    position > timeOfFrame(askedFrame_) + 0.0005;
  if (ended && past) {
    // The file ended before the frame asked for: the engine is past its
    // end, at no frame's time, with whatever it decoded last. Read again
    // from further back, it decodes up to the file's last frame, holds it,
    // and says which it is.
    if (retries_ < int(std::size(kRetryOffsets))) {
      mpv_set_property_string(mpv_, "hr-seek-demuxer-offset", kRetryOffsets[retries_++]);
      issueSeek();
      return false;
    }
    // Still nothing: what the file holds is not known beyond the frame
    // asked for, and no frame past it is named.
    learnReadableEnd(askedFrame_);
  }
  if (retries_ > 0) {
    mpv_set_property_string(mpv_, "hr-seek-demuxer-offset", "0");
    retries_ = 0;
    // Landed again on a frame past the file's end a moment ago: the engine
    // says so before it holds the file's last frame, and moves there without
    // a word. It is looked at again shortly.
    if (!past) {
      rechecks_ = 25;
      recheck_.start();
    }
  }
  if (!info_.variableFrameRate) return true;
  // The engine shows the first frame at or after the time asked for; the
  // frame on display then is the one before it, when this one starts later.
  if (!steppedBack_ && askedFrame_ > 0 && isPaused() && past) {
    steppedBack_ = true;
    seeking_ = true;
    ++restartsDue_;
    const char* back[] = {"frame-back-step", nullptr};
    if (mpv_command(mpv_, back) >= 0) return false;
    --restartsDue_;
  }
  landedTime_ = position;
  return true;
}

void KLMoviePlayer::skipFrame() {
  if (options_.renderer == Renderer::OpenGL) {
    // The OpenGL renderer draws only with its context current; the frame is
    // let go by the next draw instead.
    return;
  }
  int size[2] = {1, 1};
  std::uint32_t pixel = 0;
  std::size_t stride = sizeof pixel;
  int skip = 1;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                               {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                               {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                               {MPV_RENDER_PARAM_SW_POINTER, &pixel},
                               {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  mpv_render_context_render(renderer_, params);
}

void KLMoviePlayer::stepFrames(std::int64_t frames) { seekToFrame((seeking_ ? askedFrame_ : currentFrame()) + frames); }

std::int64_t KLMoviePlayer::currentFrame() const {
  if (!open_) return 0;
  double position = 0;
  if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &position) < 0) return askedFrame_;
  const double frames = (position - firstFrameTime_) * double(info_.frameRateNumerator) / double(info_.frameRateDenominator);
  std::int64_t frame = std::llround(frames);
  if (info_.variableFrameRate) {
    // Where a seek put it, the frame asked for; else the first frame of the
    // average rate at which this picture is on display (a twentieth of a
    // frame allows for times rounded by the file).
    if (!seeking_ && landedTime_ >= 0 && std::abs(position - landedTime_) < 1e-6) return askedFrame_;
    frame = std::int64_t(std::ceil(frames - 0.05));
  }
  return std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(readableEnd_ - 1, 0));
}

std::int64_t KLMoviePlayer::heldFrame(bool stoppedByEngine) {
  const std::int64_t frame = currentFrame();
  // Held before the frame a seek asked for (a frame the movie has: one
  // short of the last may be the count's rounding), or stopped by the
  // engine at an end before the movie's: the file ends early, and the
  // frames after this one cannot be read.
  if (seekTarget_ >= 0 && frame < seekTarget_ && (frame < seekTarget_ - 1 || seekTarget_ < info_.frameCount - 1)) {
    learnReadableEnd(frame + 1);
  } else if (stoppedByEngine && info_.frameCount > 0 && frame < info_.frameCount - 2 && atEndOfFile()) {
    learnReadableEnd(frame + 1);
  }
  return frame;
}

std::int64_t KLMoviePlayer::frameOnScreen() const {
  return drawnWhilePlaying_ && !isPaused() ? drawnFrame_ : currentFrame();
}

void KLMoviePlayer::noteDrawn() {
  drawnFrame_ = currentFrame();
  drawnWhilePlaying_ = !isPaused();
}

void KLMoviePlayer::setPaused(bool paused) {
  if (!mpv_) return;
  int flag = paused ? 1 : 0;
  if (paused && !isPaused()) pauseAsked_ = true;
  mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &flag);
  // Stopped after playing backward: seeks and steps go forward again from
  // the frame shown.
  if (paused && speed_ < 0 && open_) {
    speed_ = 1.0;
    turn("+");
  }
}

void KLMoviePlayer::settle(int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (seeking_ && !deadline.hasExpired()) {
    drainEvents(5);
    if (seeking_) presentHeldFrame();
  }
  if (!seeking_) return;
  // Never heard of: nothing more is owed.
  seeking_ = false;
  restartsDue_ = 0;
}

void KLMoviePlayer::presentHeldFrame() {
  if (!renderer_ || !(mpv_render_context_update(renderer_) & MPV_RENDER_UPDATE_FRAME)) return;
  // The engine goes on once the picture it holds is drawn (else after half
  // a second): drawn here on the CPU, or by the view, whose drawing is let
  // run (nothing the user types is taken meanwhile). The view draws it again
  // all the same.
  if (options_.renderer == Renderer::Software) {
    if (heldPicture_.size() != QSize(info_.width, info_.height)) heldPicture_ = QImage(info_.width, info_.height, QImage::Format_RGB32);
    if (!heldPicture_.isNull()) {
      int size[2] = {info_.width, info_.height};
      std::size_t stride = std::size_t(heldPicture_.bytesPerLine());
      mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                   {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                                   {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                   {MPV_RENDER_PARAM_SW_POINTER, heldPicture_.bits()},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      mpv_render_context_render(renderer_, params);
    }
    newFrame_ = true;
    Q_EMIT frameReady();
    return;
  }
  newFrame_ = true;
  Q_EMIT frameReady();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void KLMoviePlayer::turn(const char* direction) {
  if (qstrcmp(direction, direction_) == 0) return;
  // The engine turns round by seeking where it is, in its own time: a seek
  // asked for meanwhile would be undone by that seek, or run with it as
  // one. So the seek under way ends first, and the turn is waited for.
  settle(10000);
  direction_ = direction;
  askedFrame_ = currentFrame();
  seeking_ = true;
  ++restartsDue_;
  turning_ = true;
  mpv_set_property_string(mpv_, "play-dir", direction);
  settle(10000);
  turning_ = false;
}

void KLMoviePlayer::play(double speed) {
  if (!open_ || speed == 0) return;
  speed_ = speed;
  seekTarget_ = -1;
  // The engine plays backward by decoding each run of frames from its
  // keyframe and showing it in reverse.
  turn(speed < 0 ? "-" : "+");
  double rate = std::abs(speed);
  mpv_set_property(mpv_, "speed", MPV_FORMAT_DOUBLE, &rate);
  setPaused(false);
}

void KLMoviePlayer::setLoop(std::int64_t first, std::int64_t end) {
  if (!open_ || end <= first) return clearLoop();
  // The loop's ends are times: the first frame's start and the start of
  // the frame after the last, so that the last frame is shown whole.
  const QByteArray a = QByteArray::number(timeOfFrame(first), 'f', 9);
  const QByteArray b = QByteArray::number(timeOfFrame(end), 'f', 9);
  mpv_set_property_string(mpv_, "ab-loop-a", a.constData());
  mpv_set_property_string(mpv_, "ab-loop-b", b.constData());
}

void KLMoviePlayer::clearLoop() {
  if (!mpv_) return;
  mpv_set_property_string(mpv_, "ab-loop-a", "no");
  mpv_set_property_string(mpv_, "ab-loop-b", "no");
}

bool KLMoviePlayer::isPaused() const {
  int flag = 1;
  if (mpv_) mpv_get_property(mpv_, "pause", MPV_FORMAT_FLAG, &flag);
  return flag != 0;
}

bool KLMoviePlayer::waitForFrame(int timeoutMs) {
  if (!open_) return false;
  const QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    // The picture is announced as soon as the engine has it, which may be
    // before the seek's restart reaches us: it is looked for all along. The
    // engine does not hold it unannounced for long (it takes it as shown
    // when nobody draws it), so it is looked for often.
    drainEvents(2);
    if (renderer_ && (mpv_render_context_update(renderer_) & MPV_RENDER_UPDATE_FRAME)) newFrame_ = true;
    if (!seeking_ && newFrame_) return true;
  }
  return false;
}

QImage KLMoviePlayer::renderSoftware() {
  if (!renderer_ || options_.renderer != Renderer::Software || !open_ || info_.width <= 0 || info_.height <= 0) return {};
  QImage image(info_.width, info_.height, QImage::Format_RGB32);
  int size[2] = {info_.width, info_.height};
  std::size_t stride = std::size_t(image.bytesPerLine());
  // Format_RGB32 is 0xffRRGGBB: blue, green, red, then padding in memory.
  mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                               {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                               {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                               {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  noteDrawn();
  if (mpv_render_context_render(renderer_, params) < 0) return {};
  newFrame_ = false;
  return image;
}

void KLMoviePlayer::drainEvents(int waitMs) {
  if (!mpv_) return;
  double wait = waitMs / 1000.0;
  for (;;) {
    const mpv_event* event = mpv_wait_event(mpv_, wait);
    wait = 0;
    if (event->event_id == MPV_EVENT_NONE) return;
    if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) {
      // The end of a seek asked for before the last one (the engine did it
      // before it heard of the next), unless it is already where the last
      // one goes: the engine may also run queued seeks as one.
      const std::int64_t frame = currentFrame();
      if (restartsDue_ > 1 && frame != askedFrame_) {
        --restartsDue_;
        continue;
      }
      restartsDue_ = 0;
      if (!turning_ && !seekLanded()) continue;
      seeking_ = false;
      Q_EMIT frameChanged(heldFrame(false));
    } else if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
      const auto* property = static_cast<const mpv_event_property*>(event->data);
      if (property && property->format == MPV_FORMAT_FLAG && qstrcmp(property->name, "pause") == 0) {
        const bool paused = *static_cast<const int*>(property->data) != 0;
        Q_EMIT pausedChanged(paused);
        // Stopped: the frame the engine stopped on, which may be past the
        // last one heard of while playing.
        const bool asked = std::exchange(pauseAsked_, false);
        if (paused && !seeking_) Q_EMIT frameChanged(heldFrame(!asked));
      } else if (!seeking_) {
        // Playing, and also once stopped: the last frames in flight when
        // the engine paused land after the pause, and the readout follows
        // them to the frame on screen.
        Q_EMIT frameChanged(heldFrame(false));
      }
    }
  }
}
