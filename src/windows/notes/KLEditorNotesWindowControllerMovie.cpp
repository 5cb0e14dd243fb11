// The notes window's review movie: the player panel beside the notes, and
// what joins the two (see KLEditorNotesWindowController.h).

#include "KLEditorNotesWindowController.h"

#include "player/KLMovieClock.h"
#include "player/KLMovieGLView.h"
#include "player/KLMovieInfo.h"
#include "player/KLMovieScrubber.h"
#include "player/KLPlayerPanel.h"
#include "widgets/KLFormattedField.h"
#include "widgets/KLFormatterDelegate.h"
#include "widgets/KLTableView.h"
#include "documents/KLEditorNotesEditing.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QFileInfo>
#include <QBoxLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>

namespace {

using NoteKeys = KLEditorNote::Keys;
using DocumentKeys = KLEditorNotesDocument::Keys;

std::optional<KLMoviePlayer::Options>& chosenPlayerOptions() {
  static std::optional<KLMoviePlayer::Options> options;
  return options;
}

KLMoviePlayer::Options playerOptions() {
  if (chosenPlayerOptions()) return *chosenPlayerOptions();
  KLMoviePlayer::Options options;
  options.renderer = KLMovieGLView::openGLWorks() ? KLMoviePlayer::Renderer::OpenGL : KLMoviePlayer::Renderer::Software;
  return options;
}

}  // namespace

void KLEditorNotesWindowController::setPlayerOptions(std::optional<KLMoviePlayer::Options> options) {
  chosenPlayerOptions() = options;
}

KLPlayerPanel* KLEditorNotesWindowController::playerPanel() { return window() ? playerPanel_ : nullptr; }
QLabel* KLEditorNotesWindowController::movieMessageLabel() { return window() ? movieMessageLabel_ : nullptr; }
KLFormattedField* KLEditorNotesWindowController::movieStartField() { return window() ? movieStartField_ : nullptr; }

QList<QAction*> KLEditorNotesWindowController::movieActions() {
  return window() ? playerPanel_->transportActions() : QList<QAction*>();
}

void KLEditorNotesWindowController::buildReviewPlayer(QWidget* central, QBoxLayout* layout) {
  movieMessageLabel_ = new QLabel(central);
  movieMessageLabel_->setObjectName("movieMessageLabel");
  movieMessageLabel_->setWordWrap(true);
  movieMessageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  movieMessageLabel_->setStyleSheet("QLabel { color: #c62828; }");
  movieMessageLabel_->hide();
  layout->addWidget(movieMessageLabel_);

  splitter_ = new QSplitter(Qt::Horizontal, central);
  splitter_->setObjectName("notesPlayerSplitter");
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(tableView_);
  playerPanel_ = new KLPlayerPanel(playerOptions(), splitter_);
  playerPanel_->setObjectName("playerPanel");
  splitter_->addWidget(playerPanel_);
  splitter_->setStretchFactor(0, 3);
  splitter_->setStretchFactor(1, 2);
  playerPanel_->hide();
  layout->addWidget(splitter_, 1);

  movieStartFormatter_.setAllowsNullTC(true);
  movieStartField_ = new KLFormattedField(movieStartFormatter_, playerPanel_);
  movieStartField_->setObjectName("movieStartField");
  movieStartField_->setMaximumWidth(120);
  movieStartField_->setPlaceholderText("Automatic");
  movieStartField_->setToolTip(
      "The program timecode of the movie's first frame, in the native format. Empty: the movie's own timecode, "
      "else the program start");
  auto* startLabel = new QLabel("Movie start:", playerPanel_);
  playerPanel_->addToolWidget(startLabel);
  playerPanel_->addToolWidget(movieStartField_);
  playerPanel_->setTimecodeText([this](std::int64_t frame) { return movieTimecodeText(frame); });

  connect(movieStartField_, &KLFormattedField::committed, this, [this](const QVariant& value) {
    if (!document_) return;
    const std::optional<KLTimecode> start =
        value.isValid() && value.canConvert<KLTimecode>() ? std::optional(value.value<KLTimecode>()) : std::nullopt;
    if (start != document_->reviewMovieStartTC()) document_->setReviewMovieStartTC(start);
  });
  connect(playerPanel_, &KLPlayerPanel::frameShown, this, &KLEditorNotesWindowController::movieFrameShown);
  // A movie drawn by OpenGL opens once the window is on screen.
  connect(playerPanel_, &KLPlayerPanel::movieOpened, this, [this] { selectedNotesChanged(); });
  connect(playerPanel_, &KLPlayerPanel::movieFailed, this, [this](const QString& error) {
    movieInfo_.reset();
    movieClock_.reset();
    playerPanel_->hide();
    showMovieMessage(error + movieAgainText());
  });
  connect(playerPanel_, &KLPlayerPanel::addNoteRequested, this, [this] { addNoteAtPlayheadAction(); });
  connect(playerPanel_, &KLPlayerPanel::goToInRequested, this, [this] { goToSelectedNote(false); });
  connect(playerPanel_, &KLPlayerPanel::goToOutRequested, this, [this] { goToSelectedNote(true); });
  connect(playerPanel_, &KLPlayerPanel::loopToggled, this, [this](bool on) {
    updateMovieLoop();
    if (on && movieClock_) {
      goToSelectedNote(false);
      playerPanel_->player().play(1.0);
    }
  });
  marksTimer_.setSingleShot(true);
  marksTimer_.setInterval(0);
  connect(&marksTimer_, &QTimer::timeout, this, [this] { refreshMovieMarks(); });
}

QString KLEditorNotesWindowController::movieAgainText() {
  return QStringLiteral(" The notes are all here; File \u25B8 Attach Review Movie\u2026 chooses the movie again.");
}

void KLEditorNotesWindowController::showMovieMessage(const QString& message) {
  movieMessageLabel_->setText(message);
  movieMessageLabel_->setVisible(!message.isEmpty());
}

void KLEditorNotesWindowController::reviewMovieChanged() {
  QMainWindow* window = window_.data();
  if (window == nullptr || !document_) return;
  const QString path = document_->reviewMoviePath();
  if (path == openMoviePath_ && (path.isEmpty() || movieInfo_ || movieProbe_.isProbing())) return;
  movieProbe_.cancel();
  openMoviePath_ = path;
  movieInfo_.reset();
  movieClock_.reset();
  noteUnderPlayhead_.reset();
  tableView_->setMarkedRow(-1);
  playerPanel_->closeMovie();
  if (path.isEmpty()) {
    showMovieMessage(QString());
    playerPanel_->hide();
    return;
  }
  // The movie is read on a thread of its own: the window and its notes are
  // there at once, whatever the movie takes.
  showMovieMessage(QStringLiteral("Opening the movie \u201c%1\u201d\u2026").arg(QFileInfo(path).fileName()));
  movieProbe_.probe(path, [this, path](const std::optional<KLMovieInfo>& info, const QString& error) {
    if (window_ && document_ && document_->reviewMoviePath() == path) reviewMovieRead(info, error);
  });
}

void KLEditorNotesWindowController::reviewMovieRead(const std::optional<KLMovieInfo>& info, QString error) {
  QMainWindow* window = window_.data();
  // The notes are there whatever becomes of the movie: a movie that does
  // not open is named, and the panel stays away.
  if (!info) {
    showMovieMessage(error + movieAgainText());
    playerPanel_->hide();
    return;
  }
  movieInfo_ = std::make_unique<KLMovieInfo>(*info);
  showMovieMessage(QString());
  // Shown first: a picture drawn by OpenGL needs its place on screen.
  if (playerPanel_->isHidden()) {
    // The notes keep their width: the window grows by the picture's, as far
    // as the screen allows.
    const int notesWidth = window->isVisible() ? tableView_->width() : window->width() - 24;
    const int pictureWidth = std::max(playerPanel_->sizeHint().width(), 560);
    const int wanted = window->width() + pictureWidth;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    // Within the screen, frame and all: moved left when it would reach past
    // its right edge.
    const int frameExtra = window->frameGeometry().width() - window->width();
    window->resize(room.isValid() ? std::min(wanted, room.width() - frameExtra) : wanted, window->height());
    if (room.isValid() && window->isVisible() && window->frameGeometry().right() > room.right())
      window->move(std::max(room.left(), room.right() + 1 - window->frameGeometry().width()), window->y());
    playerPanel_->show();
    splitter_->setSizes({notesWidth, std::max(pictureWidth, splitter_->width() - notesWidth)});
  }
  if (!playerPanel_->openMovie(*info, &error)) {
    movieInfo_.reset();
    showMovieMessage(error + movieAgainText());
    playerPanel_->hide();
    return;
  }
  movieClockChanged();
  selectedNotesChanged();
}

void KLEditorNotesWindowController::movieClockChanged() {
  if (!window_ || !document_) return;
  movieStartFormatter_.setReferenceFormatTC(document_->programStartTC());
  movieStartField_->setObjectValue(document_->reviewMovieStartTC() ? QVariant::fromValue(*document_->reviewMovieStartTC())
                                                                   : QVariant());
  if (!movieInfo_) return;
  movieClock_ = std::make_unique<KLMovieClock>(*movieInfo_, document_->programStartTC(), document_->reviewMovieStartTC());
  playerPanel_->setWarning(movieClock_->rateWarning());
  playerPanel_->setTimecodeText([this](std::int64_t frame) { return movieTimecodeText(frame); });
  refreshMovieMarks();
  updateMovieLoop();
}

QString KLEditorNotesWindowController::movieTimecodeText(std::int64_t frame) const {
  if (!movieClock_) return QString();
  const std::optional<KLTimecode> display = converter_->convertToDisplayTC(movieClock_->timecodeOfFrame(frame));
  if (!display) return QString();
  return pgmInTCFormatter_.stringForObjectValue(QVariant::fromValue(*display)).value_or(QString());
}

void KLEditorNotesWindowController::refreshMovieMarksLater() {
  if (movieClock_ && !marksTimer_.isActive()) marksTimer_.start();
}

void KLEditorNotesWindowController::refreshMovieMarks() {
  marksTimer_.stop();
  if (!movieClock_) return;
  markedNotes_.clear();
  const KLObjectList& shown = shownNotes_.arrangedObjects();
  markedNotes_.reserve(shown.size());
  std::vector<KLMovieScrubber::Mark> marks;
  marks.reserve(std::size_t(shown.size()));
  for (qsizetype row = 0; row < shown.size(); ++row) {
    auto note = std::static_pointer_cast<KLEditorNote>(shown[row]);
    markedNotes_.append(note);
    const std::optional<KLTimecode> in = note->pgmInTC();
    if (!in) continue;
    const std::int64_t first = movieClock_->frameOfTimecode(*in);
    const std::optional<KLTimecode> out = note->pgmOutTC();
    const std::int64_t end = out ? std::max(movieClock_->frameOfTimecode(*out), first + 1) : first + 1;
    marks.push_back({first, end, tableView_->isRowSelected(int(row))});
  }
  playerPanel_->scrubber()->setMarks(std::move(marks));
  // The rows moved or the notes changed: the note under the playhead again.
  noteUnderPlayhead_.reset();
  movieFrameShown(playerPanel_->shownFrame());
}

void KLEditorNotesWindowController::movieFrameShown(std::int64_t frame) {
  if (!movieClock_) return;
  const KLEditorNotePtr note = KLEditorNotesDocument::noteAt(markedNotes_, movieClock_->timecodeOfFrame(frame));
  const QString overlay = note ? note->title() : QString();
  playerPanel_->setOverlayText(overlay);
  if (note == noteUnderPlayhead_ && (note || tableView_->markedRow() < 0)) return;
  noteUnderPlayhead_ = note;
  const int row = note ? int(shownNotes_.arrangedObjects().indexOf(note)) : -1;
  tableView_->setMarkedRow(row);
  // While the movie plays, the table follows it, unless a cell is being
  // typed in.
  if (row >= 0 && !playerPanel_->player().isPaused() && !tableView_->isEditingCell())
    tableView_->scrollTo(tableModel_->index(row, 0));
}

void KLEditorNotesWindowController::selectedNotesChanged() {
  if (!movieClock_) return;
  refreshMovieMarksLater();
  updateMovieLoop();
  // A note added at the playhead is where the movie is.
  if (addingAtPlayhead_) return;
  const KLObjectList selected = shownNotes_.selectedObjects();
  if (selected.isEmpty()) return;
  const std::optional<KLTimecode> in = static_cast<const KLEditorNote*>(selected.first().get())->pgmInTC();
  if (in) playerPanel_->seekToFrame(movieClock_->frameOfTimecode(*in));
}

void KLEditorNotesWindowController::goToSelectedNote(bool out) {
  if (!movieClock_) return;
  const KLObjectList selected = shownNotes_.selectedObjects();
  if (selected.isEmpty()) return;
  const auto* note = static_cast<const KLEditorNote*>(selected.first().get());
  const std::optional<KLTimecode> point = out ? note->pgmOutTC() : note->pgmInTC();
  if (!point) return;
  std::int64_t frame = movieClock_->frameOfTimecode(*point);
  // The out point the table shows: the note's last frame when out points
  // are shown that way, else the frame after it.
  if (out && pgmOutTCFormatter_.subtractFrame() && note->pgmInTC() && point->compare(*note->pgmInTC()) > 0) --frame;
  playerPanel_->player().setPaused(true);
  playerPanel_->seekToFrame(frame);
}

void KLEditorNotesWindowController::updateMovieLoop() {
  if (!movieClock_) return;
  KLMoviePlayer& player = playerPanel_->player();
  const KLObjectList selected = shownNotes_.selectedObjects();
  if (!playerPanel_->action(KLPlayerPanel::Action::Loop)->isChecked() || selected.isEmpty()) {
    player.clearLoop();
    return;
  }
  const auto* note = static_cast<const KLEditorNote*>(selected.first().get());
  if (!note->pgmInTC()) return player.clearLoop();
  const std::int64_t first = movieClock_->frameOfTimecode(*note->pgmInTC());
  const std::int64_t end = note->pgmOutTC() ? movieClock_->frameOfTimecode(*note->pgmOutTC()) : first + 1;
  player.setLoop(first, std::max(end, first + 1));
}

void KLEditorNotesWindowController::addNoteAtPlayheadAction() {
  if (!document_ || !movieClock_ || !window()) return;
  // A cell being typed in is ended first; a refused text stays and stops
  // the command.
  if (!tableView_->commitEditing()) return;
  // The frame the user saw when asking: while playing, the engine is on
  // by the time the key is heard.
  const KLTimecode at = movieClock_->timecodeOfFrame(playerPanel_->player().frameOnScreen());
  addingAtPlayhead_ = true;
  const KLEditorNotePtr note =
      editing_->addNoteAt(at, KLDocument::kDefaultNoteLengthSeconds, filteredKind().value_or(QString()));
  addingAtPlayhead_ = false;
  qsizetype row = shownNotes_.arrangedObjects().indexOf(note);
  if (row < 0 && !searchString_.isEmpty()) {
    // The search hides a note without a description: it is cleared, so
    // that the note can be typed in.
    setSearchString(QString());
    row = shownNotes_.arrangedObjects().indexOf(note);
  }
  if (row < 0) return;
  refreshMovieMarks();
  const int description = tableModel_->columnWithIdentifier(NoteKeys::title);
  tableView_->scrollTo(tableModel_->index(int(row), description));
  tableView_->setFocus();
  tableView_->editColumn(description, int(row), true);
  playheadNoteEditor_ = tableView_->currentEditor();
  if (!playheadNoteEditor_) return;
  // Once the description is typed (the edit ended, however), the keys are
  // the player's again, unless the user went elsewhere meanwhile. The table
  // hears of the end first (it refuses a value, or moves to another cell);
  // the connection goes with the panel, and is used once.
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = connect(tableView_->itemDelegate(), &QAbstractItemDelegate::closeEditor, playerPanel_,
                  [this, once](QWidget* editor) {
                    if (editor != playheadNoteEditor_ || tableView_->isEditingCell()) return;
                    disconnect(*once);
                    QWidget* focus = QApplication::focusWidget();
                    if (playerPanel_->isVisible() && (!focus || focus == tableView_)) playerPanel_->setFocus();
                  });
}
