/*
 * Builds the playback panel around one player: picture, scrubber, transport buttons, timecode and
 * warnings. Keys, buttons and scrubbing become calls on the player, and the display follows the
 * player's signals rather than the requests, so showFrame() is where a new frame reaches the
 * scrubber, the timecode label and the frameShown listeners. Opening a movie may have to wait for
 * the OpenGL view's context; until then the movie is held in pending_.
 */
#include "KLPlayerPanel.h"

#include "KLMovieGLView.h"
#include "KLMovieScrubber.h"
#include "KLMovieView.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Limit for repeated play presses in either direction: the speed doubles 1, 2, 4, 8 and then stays
// at 8.
constexpr double kFastest = 8.0;

}  // namespace

KLPlayerPanel::KLPlayerPanel(KLMoviePlayer::Options options, QWidget* parent)
    : QWidget(parent), player_(new KLMoviePlayer(options, this)) {
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  if (options.renderer == KLMoviePlayer::Renderer::OpenGL) {
    auto* view = new KLMovieGLView(this);
    view->setPlayer(player_);
    view_ = view;
    // Finishes an openMovie() that returned before the context existed. pending_ is emptied before
    // the open, so a later contextReady cannot open the same movie again, and the outcome is
    // reported by signal because the original caller has long had its answer.
    connect(view, &KLMovieGLView::contextReady, this, [this] {
      if (!pending_) return;
      const KLMovieInfo movie = *std::exchange(pending_, std::nullopt);
      QString error;
      if (openNow(movie, &error)) {
        Q_EMIT movieOpened();
      } else {
        Q_EMIT movieFailed(error);
      }
    });
  } else {
    auto* view = new KLMovieView(this);
    view->setPlayer(player_);
    view_ = view;
  }
  view_->setObjectName("moviePictureView");
  view_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // A click on the picture gives the keyboard to the panel, where the shortcuts live, instead of
  // to the view.
  view_->setFocusProxy(this);
  view_->setFocusPolicy(Qt::ClickFocus);
  // Lets eventFilter() see the view's resizes, which the overlay's position depends on.
  view_->installEventFilter(this);
  layout->addWidget(view_, 1);

  overlay_ = new QLabel(view_);
  overlay_->setObjectName("movieOverlayLabel");
  overlay_->setWordWrap(true);
  overlay_->setAlignment(Qt::AlignCenter);
  overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
  overlay_->setStyleSheet("QLabel { background: rgba(0, 0, 0, 160); color: white; padding: 4px 8px; }");
  overlay_->hide();

  scrubber_ = new KLMovieScrubber(this);
  scrubber_->setObjectName("movieScrubber");
  scrubber_->setFocusProxy(this);
  scrubber_->setFocusPolicy(Qt::ClickFocus);
  scrubber_->setToolTip("Click or drag to go to a frame; the marks are the notes shown");
  layout->addWidget(scrubber_);

  auto* transport = new QHBoxLayout;
  transport->setSpacing(2);
  // Looks the action up by its key, so makeAction() must have run for it first. The buttons take
  // no focus, so clicking one leaves the keyboard where it was.
  const auto button = [&](Action which) {
    auto* b = new QToolButton(this);
    b->setDefaultAction(action(which));
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    transport->addWidget(b);
    return b;
  };
  makeAction(Action::PlayPause, "Play/Pause", Qt::Key_Space, [this] { togglePlay(); });
  makeAction(Action::PlayBackward, "Play Backward", Qt::Key_J, [this] { playBackward(); });
  makeAction(Action::Stop, "Stop", Qt::Key_K, [this] { stop(); });
  makeAction(Action::PlayForward, "Play Forward", Qt::Key_L, [this] { playForward(); });
  makeAction(Action::StepBackward, "Previous Frame", Qt::Key_Left, [this] { step(-1); });
  makeAction(Action::StepForward, "Next Frame", Qt::Key_Right, [this] { step(1); });
  makeAction(Action::TenBackward, "Back Ten Frames", QKeySequence(Qt::ShiftModifier | Qt::Key_Left), [this] { step(-10); });
  makeAction(Action::TenForward, "On Ten Frames", QKeySequence(Qt::ShiftModifier | Qt::Key_Right), [this] { step(10); });
  makeAction(Action::GoToIn, "Go to Note In", Qt::Key_I, [this] { Q_EMIT goToInRequested(); });
  makeAction(Action::GoToOut, "Go to Note Out", Qt::Key_O, [this] { Q_EMIT goToOutRequested(); });
  // The action's own callback is empty because the state matters, not the click: toggled also
  // reports a change made by setChecked(), such as the reset in openMovie().
  QAction* loop = makeAction(Action::Loop, "Loop Selected Note", {}, [] {});
  loop->setCheckable(true);
  connect(loop, &QAction::toggled, this, &KLPlayerPanel::loopToggled);
  makeAction(Action::AddNote, "Add Note at Playhead", Qt::Key_M, [this] { Q_EMIT addNoteRequested(); });
  QAction* overlay = makeAction(Action::ShowOverlay, "Show Note Over Picture", {}, [] {});
  overlay->setCheckable(true);
  // Checked before the connection below is made, so this initial state does not run
  // placeOverlay().
  overlay->setChecked(true);
  connect(overlay, &QAction::toggled, this, [this] { placeOverlay(); });

  action(Action::GoToIn)->setIconText("In");
  action(Action::PlayBackward)->setIconText("\u25C0\u25C0");
  action(Action::StepBackward)->setIconText("\u25C0|");
  action(Action::PlayPause)->setIconText("\u25B6");
  action(Action::StepForward)->setIconText("|\u25B6");
  action(Action::PlayForward)->setIconText("\u25B6\u25B6");
  action(Action::GoToOut)->setIconText("Out");
  action(Action::Loop)->setIconText("Loop");
  action(Action::AddNote)->setIconText("Add Note");
  button(Action::GoToIn);
  button(Action::PlayBackward);
  button(Action::StepBackward);
  playButton_ = button(Action::PlayPause);
  button(Action::StepForward);
  button(Action::PlayForward);
  button(Action::GoToOut);
  transport->addSpacing(8);
  button(Action::Loop);
  transport->addStretch(1);
  timecodeLabel_ = new QLabel(this);
  timecodeLabel_->setObjectName("movieTimecodeLabel");
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(mono.pointSizeF() * 1.4);
  mono.setBold(true);
  timecodeLabel_->setFont(mono);
  timecodeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  timecodeLabel_->setToolTip("The timecode of the frame shown, in the display format");
  transport->addWidget(timecodeLabel_);
  transport->addStretch(1);
  button(Action::AddNote)->setToolButtonStyle(Qt::ToolButtonTextOnly);
  layout->addLayout(transport);

  tools_ = new QHBoxLayout;
  tools_->setSpacing(6);
  // This stretch stays the last item of the row; addToolWidget() counts on it.
  tools_->addStretch(1);
  layout->addLayout(tools_);

  warning_ = new QLabel(this);
  warning_->setObjectName("movieWarningLabel");
  warning_->setWordWrap(true);
  warning_->setStyleSheet("QLabel { color: #c62828; }");
  warning_->hide();
  layout->addWidget(warning_);

  connect(player_, &KLMoviePlayer::frameChanged, this, &KLPlayerPanel::showFrame);
  connect(player_, &KLMoviePlayer::pausedChanged, this, [this] { updatePlayButton(); });
  connect(player_, &KLMoviePlayer::unreadableFrom, this, [this](std::int64_t frame) {
    unreadableFrom_ = frame;
    showWarnings();
  });
  // Scrubbing also takes the keyboard, so the arrow keys can step on from the frame just picked.
  connect(scrubber_, &KLMovieScrubber::scrubbed, this, [this](std::int64_t frame) {
    setFocus(Qt::MouseFocusReason);
    seekToFrame(frame);
  });
  updatePlayButton();
}

// The player was created first and is therefore the panel's first child; left to Qt's own
// clean-up, it would be deleted ahead of the view. Deleting the view here reverses that order, and
// the overlay label goes with it as its child.
KLPlayerPanel::~KLPlayerPanel() {
  // The picture's renderer goes before the player that feeds it.
  delete view_;
  view_ = nullptr;
}

// Creates an action, registers it under its enum value for action() to find, and adds it to the
// panel itself, which is what gives its shortcut a widget to work in. An empty key leaves the
// action without a shortcut.
QAction* KLPlayerPanel::makeAction(Action which, const QString& text, const QKeySequence& key, std::function<void()> run) {
  auto* item = new QAction(text, this);
  item->setObjectName(QStringLiteral("playerAction%1").arg(int(which)));
  if (!key.isEmpty()) {
    item->setShortcut(key);
    // The keys are the panel's while it has the keyboard: elsewhere in the
    // window a letter is typing and an arrow moves through the notes.
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    item->setToolTip(QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText)));
  }
  if (run) connect(item, &QAction::triggered, this, std::move(run));
  addAction(item);
  actions_.insert(int(which), item);
  return item;
}

QAction* KLPlayerPanel::action(Action which) const { return actions_.value(int(which)); }

// Walks the enum by number from 0 to ShowOverlay, so the list follows the enum's order. An action
// numbered after ShowOverlay would be left out unless the bound is moved.
QList<QAction*> KLPlayerPanel::transportActions() const {
  QList<QAction*> list;
  for (int which = 0; which <= int(Action::ShowOverlay); ++which) list.append(actions_.value(which));
  return list;
}

// True does not always mean the movie is open: while the window is hidden and the OpenGL view is
// not ready, the movie is only held, and movieOpened or movieFailed tells the result later. In the
// other cases the result is known on return and neither signal is sent.
bool KLPlayerPanel::openMovie(const KLMovieInfo& movie, QString* error) {
  action(Action::Loop)->setChecked(false);
  // Forgets a movie still waiting, so it cannot open later over the one asked for now.
  pending_.reset();
  // With the CPU view the cast gives null, and the movie is opened at once.
  if (auto* gl = qobject_cast<KLMovieGLView*>(view_); gl && !gl->isReady()) {
    if (!gl->window()->isVisible()) {
      // Opened once the window is on screen, with the view's context.
      pending_ = movie;
      scrubber_->setFrameCount(movie.frameCount);
      return true;
    }
    if (!gl->prepare()) {
      if (error) *error = QStringLiteral("The movie \"%1\" could not be played: OpenGL did not start.").arg(movie.path);
      return false;
    }
  }
  return openNow(movie, error);
}

bool KLPlayerPanel::openNow(const KLMovieInfo& movie, QString* error) {
  // Cleared before the open rather than after it, so that an early end the player announces while
  // opening is kept.
  unreadableFrom_.reset();
  showWarnings();
  if (!player_->open(movie, error)) {
    scrubber_->setFrameCount(0);
    return false;
  }
  scrubber_->setFrameCount(movie.frameCount);
  // No real frame is -1, so showFrame(0) counts as a change and emits frameShown even if the
  // previous movie was also on frame 0.
  shownFrame_ = -1;
  showFrame(0);
  view_->update();
  return true;
}

// Also drops a movie still waiting for its context, which would otherwise open after the close.
void KLPlayerPanel::closeMovie() {
  pending_.reset();
  unreadableFrom_.reset();
  showWarnings();
  player_->close();
  scrubber_->setFrameCount(0);
  scrubber_->setMarks({});
  setOverlayText(QString());
  view_->update();
}

// Rewrites the label for the frame already shown, and the warnings too, since they name frames
// through the same function.
void KLPlayerPanel::setTimecodeText(std::function<QString(std::int64_t)> text) {
  timecodeText_ = std::move(text);
  if (timecodeText_) timecodeLabel_->setText(timecodeText_(shownFrame_));
  showWarnings();
}

// The scrubber and the label are refreshed even for an unchanged frame; only frameShown is held
// back, so listeners hear of each change once.
void KLPlayerPanel::showFrame(std::int64_t frame) {
  scrubber_->setCurrentFrame(frame);
  if (timecodeText_) timecodeLabel_->setText(timecodeText_(frame));
  if (frame == shownFrame_) return;
  shownFrame_ = frame;
  Q_EMIT frameShown(frame);
}

void KLPlayerPanel::setOverlayText(const QString& text) {
  if (text == overlayText_) return;
  overlayText_ = text;
  placeOverlay();
}

// Decides visibility from three conditions (a text, the action checked, a movie open) and then
// sets the label along the bottom edge, 12 pixels in. In a view of 400x300 the label is 376 wide;
// if its wrapped text needs 40 pixels of height, its top is at 248.
void KLPlayerPanel::placeOverlay() {
  const bool show = !overlayText_.isEmpty() && action(Action::ShowOverlay)->isChecked() && player_->isOpen();
  overlay_->setText(overlayText_);
  overlay_->setVisible(show);
  if (!show) return;
  const int width = view_->width() - 24;
  const int height = overlay_->heightForWidth(width);
  overlay_->setGeometry(12, view_->height() - height - 12, width, height);
  overlay_->raise();
}

bool KLPlayerPanel::eventFilter(QObject* watched, QEvent* event) {
  // Only reacts to the resize; the event still goes on to the view.
  if (watched == view_ && event->type() == QEvent::Resize) placeOverlay();
  return QWidget::eventFilter(watched, event);
}

void KLPlayerPanel::setWarning(const QString& text) {
  warningText_ = text;
  showWarnings();
}

void KLPlayerPanel::showWarnings() {
  QStringList lines;
  if (unreadableFrom_) {
    const std::int64_t first = *unreadableFrom_;
    // Falls back to the plain frame number when there is no timecode function or it returns an
    // empty text.
    const auto name = [this](std::int64_t frame) {
      const QString text = timecodeText_ ? timecodeText_(frame) : QString();
      return text.isEmpty() ? QStringLiteral("frame %1").arg(frame) : text;
    };
    // The file's own index tells that its frames stop short; else the
    // engine found the picture ending before the length the file gives
    // (which may also be a sound track longer than the picture).
    const bool damaged = player_->movie().readableFrameCount >= 0;
    lines << (damaged ? QStringLiteral("The movie is damaged or incomplete: its file ends at %1, and nothing from %2 on "
                                       "can be read.")
                      : QStringLiteral("The movie's picture ends at %1: nothing from %2 on can be shown."))
                 .arg(name(std::max<std::int64_t>(first - 1, 0)), name(first));
  }
  if (!warningText_.isEmpty()) lines << warningText_;
  const QString text = lines.join(QLatin1Char('\n'));
  warning_->setText(text);
  warning_->setVisible(!text.isEmpty());
}

// Inserts before the closing stretch, so tools line up from the left in the order they were added.
void KLPlayerPanel::addToolWidget(QWidget* widget) { tools_->insertWidget(tools_->count() - 1, widget); }

void KLPlayerPanel::updatePlayButton() {
  const bool paused = player_->isPaused();
  action(Action::PlayPause)->setIconText(paused ? QStringLiteral("\u25B6") : QStringLiteral("\u275A\u275A"));
}

// Starts at normal speed forward whatever the last speed was: a pause during backward play at 4
// times resumes at 1.0.
void KLPlayerPanel::togglePlay() {
  if (!player_->isOpen()) return;
  if (player_->isPaused()) {
    player_->play(1.0);
  } else {
    player_->setPaused(true);
  }
}

void KLPlayerPanel::playForward() {
  if (!player_->isOpen()) return;
  const double speed = player_->playSpeed();
  // Again while playing forward: faster, up to eight times.
  player_->play(!player_->isPaused() && speed > 0 ? std::min(speed * 2, kFastest) : 1.0);
}

// Mirrors playForward() with negative speeds: -1, -2, -4, -8, where max() keeps -16 from being
// reached. Coming from a pause or from forward play, it starts at -1.
void KLPlayerPanel::playBackward() {
  if (!player_->isOpen()) return;
  const double speed = player_->playSpeed();
  player_->play(!player_->isPaused() && speed < 0 ? std::max(speed * 2, -kFastest) : -1.0);
}

void KLPlayerPanel::stop() { player_->setPaused(true); }

// Pauses first, so that the step is counted from a frame being held rather than from one that
// playback is moving past.
void KLPlayerPanel::step(std::int64_t frames) {
  if (!player_->isOpen()) return;
  player_->setPaused(true);
  player_->stepFrames(frames);
}

// Unlike step(), this does not ask for a pause. Scrubbing comes through here as well, and without
// an open movie the request is dropped.
void KLPlayerPanel::seekToFrame(std::int64_t frame) {
  if (!player_->isOpen()) return;
  player_->seekToFrame(frame);
}
