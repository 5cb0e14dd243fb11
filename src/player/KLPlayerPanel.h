#pragma once

// KLPlayerPanel: a review movie's picture with what plays it: the current
// timecode, a scrubber, the transport buttons and their keys.
//
// - The picture is drawn by OpenGL (KLMovieGLView) when the player's
//   options ask for it, else on the CPU (KLMovieView). A line of text
//   (setOverlayText) can be shown over its foot, on a dark band.
// - The keys act while the panel (or anything in it) has the keyboard; a
//   click on the picture or the scrubber gives it the keyboard. Each is an
//   action (actions()), so that a menu can list them:
//     Space  play or pause        J / K / L  backward / stop / forward;
//     J or L again plays faster in its direction (2x, 4x, 8x)
//     ← / →  a frame back / on     Shift+← / Shift+→  ten frames
//     I / O  the selected note's in / out (goToInRequested...)
//     M      a note at the frame shown (addNoteRequested)
//   Loop (loopToggled) and Show Note Over Picture have no key.
// - The owner names frames (setTimecodeText): the panel shows the frame
//   shown, after a seek and while playing, and says so (frameShown).
// - A line under the buttons says what is wrong with the movie: the owner's
//   warning (setWarning) and, for a file that ends early, where it ends.
// - addToolWidget() puts the owner's widgets in the row under the buttons.

#include "KLMoviePlayer.h"

#include <QAction>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class KLMovieScrubber;
class QHBoxLayout;
class QLabel;
class QToolButton;

class KLPlayerPanel : public QWidget {
  Q_OBJECT

 public:
  enum class Action {
    PlayPause,
    PlayBackward,
    Stop,
    PlayForward,
    StepBackward,
    StepForward,
    TenBackward,
    TenForward,
    GoToIn,
    GoToOut,
    Loop,
    AddNote,
    ShowOverlay,
  };

  explicit KLPlayerPanel(KLMoviePlayer::Options options, QWidget* parent = nullptr);
  ~KLPlayerPanel() override;

  KLMoviePlayer& player() { return *player_; }
  // Opens the movie, or says why not. Drawn by OpenGL in a window not yet
  // on screen, the movie opens once it is: then movieOpened() or
  // movieFailed(why) follows.
  bool openMovie(const KLMovieInfo& movie, QString* error);
  bool isOpening() const { return pending_.has_value(); }
  void closeMovie();

  QAction* action(Action which) const;
  QList<QAction*> transportActions() const;
  QWidget* pictureView() const { return view_; }
  KLMovieScrubber* scrubber() const { return scrubber_; }
  QLabel* timecodeLabel() const { return timecodeLabel_; }
  QLabel* overlayLabel() const { return overlay_; }
  QLabel* warningLabel() const { return warning_; }

  void setTimecodeText(std::function<QString(std::int64_t frame)> text);
  void setOverlayText(const QString& text);
  void setWarning(const QString& text);
  void addToolWidget(QWidget* widget);
  // The frame shown, as the timecode label names it.
  std::int64_t shownFrame() const { return shownFrame_; }

  // What the keys do.
  void togglePlay();
  void playForward();
  void playBackward();
  void stop();
  void step(std::int64_t frames);
  void seekToFrame(std::int64_t frame);

 Q_SIGNALS:
  void frameShown(std::int64_t frame);
  void movieOpened();
  void movieFailed(const QString& error);
  void goToInRequested();
  void goToOutRequested();
  void addNoteRequested();
  void loopToggled(bool on);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* makeAction(Action which, const QString& text, const QKeySequence& key, std::function<void()> run);
  void showFrame(std::int64_t frame);
  void placeOverlay();
  void updatePlayButton();
  // The owner's warning, under the player's own (a file that ends early).
  void showWarnings();
  bool openNow(const KLMovieInfo& movie, QString* error);

  KLMoviePlayer* const player_;  // a child of the panel
  QWidget* view_ = nullptr;
  QLabel* overlay_ = nullptr;
  QString overlayText_;
  KLMovieScrubber* scrubber_ = nullptr;
  QLabel* timecodeLabel_ = nullptr;
  QLabel* warning_ = nullptr;
  QToolButton* playButton_ = nullptr;
  QHBoxLayout* tools_ = nullptr;
  std::function<QString(std::int64_t)> timecodeText_;
  std::int64_t shownFrame_ = 0;
  QHash<int, QAction*> actions_;
  std::optional<KLMovieInfo> pending_;
  QString warningText_;
  std::optional<std::int64_t> unreadableFrom_;
};
