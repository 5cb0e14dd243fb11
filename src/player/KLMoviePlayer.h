#pragma once

// KLMoviePlayer: a review movie played by libmpv, addressed by frame.
//
// - open(info) loads the movie paused on its first frame and waits (up to
//   `timeoutMs`) until the engine has it; a file the engine cannot play
//   gives false and the engine's reason. Frames are counted from the
//   movie's first frame, at the movie's own rate (KLMovieInfo).
// - seekToFrame(n) shows frame n exactly (the engine's precise seek), clamped
//   to the movie; stepFrames(n) moves by n frames from the frame shown.
//   currentFrame() is the frame the engine is on.
// - The picture comes from the engine's render API. renderSoftware() draws
//   the frame shown into an image of the movie's size on the CPU: the
//   renderer for machines (and tests) without OpenGL. waitForFrame() waits
//   until the engine has shown the frame a seek asked for.
// - play(speed) plays forward at `speed` times the movie's rate, a negative
//   speed backward; setPaused(true) stops on the frame shown. setLoop()
//   plays a range of frames over and over while playing.
// - Audio plays on the engine's default output unless `audio` is false
//   (the tests use no output at all).
// - The renderer is the CPU's (Renderer::Software) or OpenGL's: with
//   OpenGL the view that draws makes it, with its context current
//   (initializeOpenGL), and draws with renderOpenGL().
// - A file that ends early (KLMovieInfo::readableFrames(), or found so when
//   the engine reaches its end before the movie's last frame) is played up
//   to its last readable frame: a seek past it shows that frame, and
//   readableEnd() (the first frame that cannot be read) is announced by
//   unreadableFrom(). No frame past it is ever named.
// - With a variable frame rate, a seek shows the frame on display at the
//   frame's time (the one before it when the engine lands on a later one).
// - frameOnScreen() is the frame whose picture was drawn last while playing
//   (what the user saw when a key was pressed, however far the engine has
//   gone since), else currentFrame().
// - The engine calls back on its own threads; every change is delivered on
//   the thread that made the player: the frame it is on through
//   frameChanged(), a new picture to draw through frameReady().

// moc reads the headers it is given, and the timecode headers' <compare>
// is beyond it; it needs nothing from them.
#ifndef Q_MOC_RUN
#include "KLMovieInfo.h"
#endif

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>

struct mpv_handle;
struct mpv_render_context;

class KLMoviePlayer : public QObject {
  Q_OBJECT

 public:
  enum class Renderer { Software, OpenGL };
  struct Options {
    bool audio = true;
    Renderer renderer = Renderer::Software;
  };
  // The address of an OpenGL function by name, in the current context.
  using OpenGLResolver = void* (*)(void* context, const char* name);
  explicit KLMoviePlayer(Options options, QObject* parent = nullptr);
  explicit KLMoviePlayer(QObject* parent = nullptr) : KLMoviePlayer(Options{}, parent) {}
  ~KLMoviePlayer() override;
  KLMoviePlayer(const KLMoviePlayer&) = delete;
  KLMoviePlayer& operator=(const KLMoviePlayer&) = delete;

  bool open(const KLMovieInfo& info, QString* error, int timeoutMs = 10000);
  bool isOpen() const { return open_; }
  // Lets the movie go: the engine stops and shows nothing.
  void close();
  const KLMovieInfo& movie() const { return info_; }

  void seekToFrame(std::int64_t frame);
  void stepFrames(std::int64_t frames);
  std::int64_t currentFrame() const;
  std::int64_t frameOnScreen() const;
  // The first frame the file does not hold: the movie's frame count when
  // all are there.
  std::int64_t readableEnd() const { return readableEnd_; }
  void setPaused(bool paused);
  bool isPaused() const;
  // Plays at `speed` times the movie's rate; below zero, backward.
  void play(double speed = 1.0);
  // The speed of the last play(): 1 forward, -2 backward at twice the rate.
  double playSpeed() const { return speed_; }
  // Frames [first, end) over and over while playing; clearLoop() ends it.
  void setLoop(std::int64_t first, std::int64_t end);
  void clearLoop();

  // Waits until the frame asked for last is on screen; false on timeout.
  bool waitForFrame(int timeoutMs = 5000);
  // Whether the engine has a frame that renderSoftware() has not drawn.
  bool hasNewFrame() const { return newFrame_; }
  // The frame shown, at the movie's size; a null image before open().
  QImage renderSoftware();
  // With Renderer::OpenGL: makes the renderer in the current context (once),
  // and draws the frame shown into framebuffer `fbo` of `size` pixels.
  bool initializeOpenGL(OpenGLResolver resolver, void* context);
  void renderOpenGL(int fbo, int width, int height);
  // Frees the OpenGL renderer, with its context current, before the context
  // goes; a later initializeOpenGL() makes a new one.
  void releaseOpenGL();
  Renderer renderer() const { return options_.renderer; }

 Q_SIGNALS:
  void frameChanged(std::int64_t frame);
  // The engine has a new picture to draw (a seek's, a step's, or the next
  // one while playing).
  void frameReady();
  // Playback started or stopped (by play(), setPaused(), or at the end).
  void pausedChanged(bool paused);
  // The frames from `frame` on cannot be read: the file ends early.
  void unreadableFrom(std::int64_t frame);

 private Q_SLOTS:
  void deliverEvents() { drainEvents(0); }
  void deliverFrame();

 private:
  // Handles the engine's events, waiting up to waitMs for the first.
  void drainEvents(int waitMs);
  static void renderUpdate(void* context);
  // Lets a picture the engine holds for drawing go undrawn.
  void skipFrame();
  double timeOfFrame(std::int64_t frame) const;
  // Handles events until no seek is under way (at most timeoutMs).
  void settle(int timeoutMs);
  // Plays forward ("+") or backward ("-") from now on.
  void turn(const char* direction);
  // While waiting for the engine: draws the picture it holds, which it
  // waits for before it goes on.
  void presentHeldFrame();
  void attachRenderer();
  // The end of the seek under way, where the engine landed;
  // false when it goes on (a retry, or a step back to the frame on display).
  bool seekLanded();
  // Asks the engine for askedFrame_.
  void issueSeek();
  void learnReadableEnd(std::int64_t end);
  void noteDrawn();
  bool atEndOfFile() const;
  // currentFrame(), learning where the file ends when the engine is held
  // at an end before the movie's.
  std::int64_t heldFrame(bool stoppedByEngine);

  Options options_;
  mpv_handle* mpv_ = nullptr;
  mpv_render_context* renderer_ = nullptr;
  KLMovieInfo info_;
  bool open_ = false;
  double firstFrameTime_ = 0;
  std::int64_t askedFrame_ = 0;
  // Set by a seek; cleared when the engine has restarted there.
  bool seeking_ = false;
  std::int64_t readableEnd_ = 0;
  // The seek under way was tried again from further back (the file ended
  // before it), this many times; it stepped back to the frame on display.
  int retries_ = 0;
  bool steppedBack_ = false;
  // The engine is turning round (its own seek, not one asked for).
  bool turning_ = false;
  // The frame the last seek asked for, until playback starts (-1 then).
  std::int64_t seekTarget_ = -1;
  // setPaused(true) asked for the pause the engine will report (else the
  // engine paused by itself, at the end).
  bool pauseAsked_ = false;
  // Where the engine landed a seek of a variable-rate movie: while it is
  // there, the frame asked for is the frame.
  double landedTime_ = -1;
  // The frame of the picture drawn last, and whether one was drawn since
  // playback started.
  std::int64_t drawnFrame_ = 0;
  bool drawnWhilePlaying_ = false;
  // The engine's restarts still to come for the seeks asked for (each seek
  // ends in one, and so does turning round after playing backward).
  int restartsDue_ = 0;
  const char* direction_ = "+";
  double speed_ = 1.0;
  // The renderer has a frame newer than the one drawn last.
  std::atomic<bool> newFrame_{false};
  // A deliverFrame() is on its way to the player's thread.
  std::atomic<bool> framePosted_{false};
  QImage heldPicture_;
  // Looks again at where the engine is, after a seek past the file's end.
  QTimer recheck_;
  int rechecks_ = 0;
};
