// The notes window with a review movie: movies made by ffmpeg whose frames
// show their own numbers, played with the CPU renderer and no sound.

#include "KLNotesWindowFixture.h"
#include "KLTestMovies.h"

#include "player/KLMovieClock.h"
#include "player/KLMovieScrubber.h"
#include "player/KLMovieView.h"
#include "player/KLPlayerPanel.h"
#include "widgets/KLFormattedField.h"
#include "widgets/KLFormatterDelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QDeadlineTimer>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <set>

#include <gtest/gtest.h>

namespace {

class KLReviewMovieTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KLMoviePlayer::Options options;
    options.audio = false;
    options.renderer = KLMoviePlayer::Renderer::Software;
    KLEditorNotesWindowController::setPlayerOptions(options);
  }
  static void TearDownTestSuite() { KLEditorNotesWindowController::setPlayerOptions(std::nullopt); }

  // The frame the player shows, read from its picture once the engine has
  // it and the window has heard of it.
  static int shownFrame(KLPlayerPanel& panel) {
    EXPECT_TRUE(panel.player().waitForFrame());
    QCoreApplication::processEvents();
    return klFrameShown(panel.player().renderSoftware());
  }

  // The window with `movie` read, shown and in front (false when it did not
  // come in front).
  static bool showWithMovie(KLNotesWindowFixture& window, const QString& movie) {
    window.document->setReviewMoviePath(movie);
    klWaitForMovie(window);
    QMainWindow* shown = window.controller->window();
    shown->show();
    QApplication::setActiveWindow(shown);
    return QTest::qWaitForWindowActive(shown, 2000);
  }

  QTemporaryDir folder;
};

struct RateCase {
  KLTimecode format;
  const char* ffmpegRate;
  const char* movieStart;
  std::int64_t playhead;     // a frame of the movie
  const char* playheadTC;    // its program timecode
};

}  // namespace

// At each rate, across a drop-frame minute: selecting a note shows its
// first frame and marks it as the note under the playhead; a note added at
// the playhead starts at the frame shown and has its description typed
// while the movie stays where it is.
TEST_F(KLReviewMovieTest, SelectingShowsTheNotesFrameAndANoteAddedAtThePlayheadStartsThere) {
  KL_REQUIRE_FFMPEG();
  const RateCase cases[] = {
      {klFormat(24, true), "24000/1001", "00:59:58:00", 50, "01:00:00:02"},
      {klFormat(25), "25", "10:00:00:00", 30, "10:00:01:05"},
      // 01:01:00;00 and ;01 do not exist: the 31st frame after 01:00:59;00
      // is 01:01:00;03.
      {klFormat(30, true, true), "30000/1001", "01:00:59;00", 31, "01:01:00;03"},
  };
  for (const RateCase& rate : cases) {
    SCOPED_TRACE(rate.ffmpegRate);
    const QString movie = klMakeMovie(folder, QStringLiteral("cut%1.mov").arg(QString(rate.ffmpegRate).remove('/')),
                                      rate.ffmpegRate, rate.movieStart, 3);
    const KLTimecode start = klTC(rate.movieStart, rate.format);
    const std::string a = start.timecodeByAddingFrames(12).stringValue();
    const std::string b = start.timecodeByAddingFrames(36).stringValue();
    const std::string bOut = start.timecodeByAddingFrames(48).stringValue();
    KLNotesWindowFixture window(rate.format, {{a.c_str(), b.c_str(), "", "First"}, {b.c_str(), bOut.c_str(), "", "Second"}},
                                rate.movieStart);
    KLPlayerPanel& panel = *window.controller->playerPanel();
    EXPECT_TRUE(panel.isHidden());
    window.document->setReviewMoviePath(movie);
    klWaitForMovie(window);
    ASSERT_FALSE(panel.isHidden()) << window.controller->movieMessageLabel()->text().toStdString();
    EXPECT_TRUE(window.controller->movieMessageLabel()->isHidden());
    ASSERT_TRUE(window.controller->movieClock());
    EXPECT_EQ(window.controller->movieClock()->startTC().stringValue(), rate.movieStart);
    EXPECT_EQ(panel.warningLabel()->text(), QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.scrubber()->marks(), (std::vector<KLMovieScrubber::Mark>{{12, 36, false}, {36, 48, false}}));

    window.table().selectRowAlone(1);
    EXPECT_EQ(shownFrame(panel), 36);
    EXPECT_EQ(panel.timecodeLabel()->text().toStdString(), b);
    EXPECT_EQ(window.table().markedRow(), 1);
    EXPECT_EQ(panel.overlayLabel()->text(), "Second");
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.scrubber()->marks().at(1).selected);

    panel.seekToFrame(rate.playhead);
    EXPECT_EQ(shownFrame(panel), rate.playhead);
    EXPECT_EQ(panel.timecodeLabel()->text(), rate.playheadTC);
    // The timecode shown follows the display format, as the table does.
    QComboBox& display = *window.controller->displayFormatPopUp();
    if (display.count() > 1) {
      const int native = display.currentIndex();
      const int other = native == 0 ? display.count() - 1 : 0;
      display.setCurrentIndex(other);
      Q_EMIT display.activated(other);
      const std::optional<KLTimecode> converted =
          window.controller->timecodeConverter()->convertToDisplayTC(klTC(rate.playheadTC, rate.format));
      ASSERT_TRUE(converted);
      EXPECT_EQ(panel.timecodeLabel()->text().toStdString(), converted->stringValue());
      EXPECT_NE(panel.timecodeLabel()->text(), rate.playheadTC);
      display.setCurrentIndex(native);
      Q_EMIT display.activated(native);
      EXPECT_EQ(panel.timecodeLabel()->text(), rate.playheadTC);
    }
    window.controller->addNoteAtPlayheadAction();
    ASSERT_EQ(window.document->editorNotes().size(), 3);
    const KLEditorNote& added = window.note(2);
    EXPECT_EQ(klText(added.pgmInTC()), rate.playheadTC);
    // Two seconds, or up to the next note.
    const KLTimecode twoSeconds = klTC(rate.playheadTC, rate.format).timecodeByAddingFrames(
        KLDocument::framesForSeconds(2.0, rate.format));
    EXPECT_EQ(klText(added.pgmOutTC()), klText(rate.playhead < 36 && twoSeconds.compare(klTC(b.c_str(), rate.format)) > 0
                                                   ? klTC(b.c_str(), rate.format)
                                                   : twoSeconds));
    // The description is open for typing; the movie did not move.
    ASSERT_TRUE(window.table().isEditingCell());
    QWidget* editor = window.table().currentEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, "Flash frame");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(added.title(), "Flash frame");
    EXPECT_EQ(panel.player().currentFrame(), rate.playhead);
  }
}

// The player's keys, typed while it has the keyboard, and the start the
// user gives the movie.
TEST_F(KLReviewMovieTest, TheKeysPlayStepAndGoToTheNotesEnds) {
  KL_REQUIRE_FFMPEG();
  const QString movie = klMakeMovie(folder, "keys.mov", "25", "01:00:00:00", 4);
  KLNotesWindowFixture window(klFormat(25), {{"01:00:01:00", "01:00:02:05", "", "Note"}});
  ASSERT_TRUE(showWithMovie(window, movie));
  KLPlayerPanel& panel = *window.controller->playerPanel();
  QMainWindow* shown = window.controller->window();
  panel.setFocus();
  ASSERT_TRUE(panel.hasFocus());
  KLMoviePlayer& player = panel.player();

  // A key typed where the keyboard is, and what it leads to (an editor's
  // commit and its going) done.
  const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  press(Qt::Key_Right);
  EXPECT_EQ(shownFrame(panel), 1);
  press(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(shownFrame(panel), 11);
  press(Qt::Key_Left);
  EXPECT_EQ(shownFrame(panel), 10);
  // I and O: the selected note's first frame, and the frame after its last
  // (out points shown as they are stored).
  window.table().selectRowAlone(0);
  EXPECT_EQ(shownFrame(panel), 25);
  panel.setFocus();
  press(Qt::Key_O);
  EXPECT_EQ(shownFrame(panel), 55);
  press(Qt::Key_I);
  EXPECT_EQ(shownFrame(panel), 25);
  // L plays, again faster; K stops; J plays backward.
  press(Qt::Key_L);
  EXPECT_FALSE(player.isPaused());
  EXPECT_EQ(player.playSpeed(), 1.0);
  press(Qt::Key_L);
  EXPECT_EQ(player.playSpeed(), 2.0);
  press(Qt::Key_K);
  EXPECT_TRUE(player.isPaused());
  press(Qt::Key_J);
  EXPECT_EQ(player.playSpeed(), -1.0);
  press(Qt::Key_Space);
  EXPECT_TRUE(player.isPaused());
  // M: a note at the frame shown, its description open.
  player.seekToFrame(75);
  EXPECT_EQ(shownFrame(panel), 75);
  press(Qt::Key_M);
  ASSERT_EQ(window.document->editorNotes().size(), 2);
  EXPECT_EQ(klText(window.note(1).pgmInTC()), "01:00:03:00");
  EXPECT_TRUE(window.table().isEditingCell());
  QTest::keyClicks(QApplication::focusWidget(), "Boom in shot");
  press(Qt::Key_Return);
  EXPECT_EQ(window.note(1).title(), "Boom in shot");
  // Once typed, the keys are the player's again.
  EXPECT_TRUE(panel.hasFocus());

  // A start typed for the movie: its frames are renamed, one undo step.
  KLFormattedField& startField = *window.controller->movieStartField();
  startField.setFocus();
  startField.selectAll();
  QTest::keyClicks(&startField, "00590000");
  QTest::keyClick(&startField, Qt::Key_Return);
  ASSERT_TRUE(window.document->reviewMovieStartTC());
  EXPECT_EQ(window.controller->movieClock()->startTC().stringValue(), "00:59:00:00");
  EXPECT_EQ(panel.timecodeLabel()->text(), "00:59:03:00");
  window.undo().endEventGroup();
  EXPECT_EQ(window.undo().undoMenuItemTitle(), "Undo Movie Start");
  window.undo().undo();
  EXPECT_EQ(window.controller->movieClock()->startTC().stringValue(), "01:00:00:00");
  EXPECT_EQ(startField.text(), QString());
  shown->hide();
}

// After playback stops, however it stops, the readout names the frame on
// screen, and M stores that frame: the last frames in flight when the
// engine paused are followed.
TEST_F(KLReviewMovieTest, AfterAStopTheReadoutAndMNameTheFrameOnScreen) {
  KL_REQUIRE_FFMPEG();
  const QString movie = klMakeMovie(folder, "stops.mov", "25", "01:00:00:00", 8);
  KLNotesWindowFixture window(klFormat(25));
  ASSERT_TRUE(showWithMovie(window, movie));
  KLPlayerPanel& panel = *window.controller->playerPanel();
  QMainWindow* shown = window.controller->window();
  KLMoviePlayer& player = panel.player();
  // The picture on screen now (drawn again, whether or not it is new).
  const auto onScreen = [&player] { return klFrameShown(player.renderSoftware()); };
  const auto label = [](int frame) {
    return QString::fromStdString(KLTimecode::timecodeWithHour(1, 0, 0, 0, 25, false, false).timecodeByAddingFrames(frame).stringValue());
  };
  for (const Qt::Key stopKey : {Qt::Key_K, Qt::Key_Space}) {
    panel.setFocus();
    QTest::keyClick(&panel, Qt::Key_L);
    QTest::qWait(400);
    QTest::keyClick(&panel, stopKey);
    // The engine settles on its frame; the window hears of it.
    QTest::qWait(300);
    const int frame = onScreen();
    EXPECT_TRUE(player.isPaused());
    EXPECT_GT(frame, 0);
    EXPECT_EQ(panel.timecodeLabel()->text().toStdString(), label(frame).toStdString()) << "stopped with key " << stopKey;
  }
  const int frame = onScreen();
  panel.setFocus();
  QTest::keyClick(&panel, Qt::Key_M);
  QCoreApplication::processEvents();
  ASSERT_EQ(window.document->editorNotes().size(), 1);
  EXPECT_EQ(klText(window.note(0).pgmInTC()), label(frame));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  shown->hide();
}

// M while the movie plays stores the frame whose picture the user saw when
// the key came, however far the engine has gone on while the window was
// busy.
TEST_F(KLReviewMovieTest, MWhilePlayingStoresThePictureOnScreen) {
  KL_REQUIRE_FFMPEG();
  const QString movie = klMakeMovie(folder, "playing.mov", "25", "01:00:00:00", 8);
  KLNotesWindowFixture window(klFormat(25));
  ASSERT_TRUE(showWithMovie(window, movie));
  KLPlayerPanel& panel = *window.controller->playerPanel();
  auto* view = qobject_cast<KLMovieView*>(panel.pictureView());
  ASSERT_TRUE(view);
  panel.setFocus();
  QTest::keyClick(&panel, Qt::Key_L);
  QTest::qWait(500);
  const int seen = klFrameShown(view->picture());
  EXPECT_GT(seen, 0);
  // The window is busy; the engine plays on.
  QThread::msleep(300);
  QTest::keyClick(&panel, Qt::Key_M);
  ASSERT_EQ(window.document->editorNotes().size(), 1);
  EXPECT_EQ(klText(window.note(0).pgmInTC()).toStdString(),
            KLTimecode::timecodeWithHour(1, 0, 0, 0, 25, false, false).timecodeByAddingFrames(seen).stringValue());
  EXPECT_GT(panel.player().currentFrame(), seen + 3) << "the engine should have played on";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  window.controller->window()->hide();
}

// A movie whose file ends early: the line under the player says where, and
// a note past that end shows the file's last frame under that frame's
// timecode, never the note's.
TEST_F(KLReviewMovieTest, AMovieThatEndsEarlySaysWhereAndNamesOnlyFramesItHas) {
  KL_REQUIRE_FFMPEG();
  const QString whole = klMakeMovie(folder, "whole.mov", "25", "01:00:00:00", 20, {}, {"-movflags", "+faststart"});
  QFile in(whole);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  QFile out(folder.filePath("short.mov"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes.left(bytes.size() / 2));
  out.close();
  KLNotesWindowFixture window(klFormat(25), {{"01:00:02:00", "01:00:03:00", "", "Early"},
                                              {"01:00:19:00", "01:00:19:10", "", "Past the end"}});
  ASSERT_TRUE(showWithMovie(window, out.fileName()));
  KLPlayerPanel& panel = *window.controller->playerPanel();
  const std::int64_t readable = panel.player().readableEnd();
  ASSERT_GT(readable, 50);
  ASSERT_LT(readable, 475);
  const KLTimecode start = KLTimecode::timecodeWithHour(1, 0, 0, 0, 25, false, false);
  const QString last = QString::fromStdString(start.timecodeByAddingFrames(std::int32_t(readable - 1)).stringValue());
  EXPECT_FALSE(panel.warningLabel()->isHidden());
  EXPECT_EQ(panel.warningLabel()->text(),
            "The movie is damaged or incomplete: its file ends at " + last + ", and nothing from " +
                QString::fromStdString(start.timecodeByAddingFrames(std::int32_t(readable)).stringValue()) +
                " on can be read.");
  window.table().selectRowAlone(1);
  EXPECT_EQ(shownFrame(panel), readable - 1);
  EXPECT_EQ(panel.timecodeLabel()->text(), last);
  window.table().selectRowAlone(0);
  EXPECT_EQ(shownFrame(panel), 50);
  EXPECT_EQ(panel.timecodeLabel()->text(), "01:00:02:00");
  window.controller->window()->hide();
}

// The window grows by the picture's width when a movie comes, and stays on
// its screen: moved left when it would reach past the right edge.
TEST_F(KLReviewMovieTest, TheWindowGrownForThePictureStaysOnItsScreen) {
  KL_REQUIRE_FFMPEG();
  const QString movie = klMakeMovie(folder, "wide.mov", "25", "01:00:00:00", 1);
  KLNotesWindowFixture window(klFormat(25));
  QMainWindow* shown = window.controller->window();
  const QRect room = shown->screen()->availableGeometry();
  shown->resize(room.width() / 2, 400);
  shown->move(room.left() + room.width() / 8, room.top() + 10);
  shown->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
  const int before = shown->width();
  window.document->setReviewMoviePath(movie);
  klWaitForMovie(window);
  ASSERT_FALSE(window.controller->playerPanel()->isHidden());
  EXPECT_GE(shown->width(), std::min(before + 400, room.width() * 7 / 8));
  // Wholly on the screen, or at its left edge when the window cannot be
  // narrower than the screen.
  const auto onScreen = [&] {
    const QRect frame = shown->frameGeometry();
    return room.contains(frame) || (frame.left() == room.left() && frame.width() > room.width());
  };
  (void)QTest::qWaitFor(onScreen, 2000);
  EXPECT_TRUE(onScreen()) << shown->frameGeometry().x() << "," << shown->frameGeometry().y() << " "
                          << shown->frameGeometry().width() << "x" << shown->frameGeometry().height()
                          << " on a screen of " << room.width() << "x" << room.height();
  shown->hide();
}

// A movie that does not open is named above the notes, which open as they
// are; a movie at another rate plays with a warning.
TEST_F(KLReviewMovieTest, AMissingMovieIsNamedAndAMovieAtAnotherRateIsWarnedOf) {
  KL_REQUIRE_FFMPEG();
  KLNotesWindowFixture window(klFormat(24, true), {{"01:00:01:00", "01:00:02:00", "", "Note"}});
  KLPlayerPanel& panel = *window.controller->playerPanel();
  const QString gone = folder.filePath("gone.mov");
  window.document->setReviewMoviePath(gone);
  klWaitForMovie(window);
  EXPECT_TRUE(panel.isHidden());
  QLabel& message = *window.controller->movieMessageLabel();
  EXPECT_FALSE(message.isHidden());
  EXPECT_TRUE(message.text().startsWith("The movie \"" + gone + "\" could not be opened: ")) << message.text().toStdString();
  EXPECT_TRUE(message.text().endsWith("File \u25B8 Attach Review Movie\u2026 chooses the movie again."));
  EXPECT_EQ(window.model().rowCount(), 1);

  const QString pal = klMakeMovie(folder, "pal.mov", "25", "01:00:00:00", 1);
  window.document->setReviewMoviePath(pal);
  klWaitForMovie(window);
  EXPECT_TRUE(message.isHidden());
  EXPECT_FALSE(panel.isHidden());
  EXPECT_EQ(panel.warningLabel()->text(),
            "The movie plays 25 frames a second and the notes count 23.976 (23.98 NDF): a note's timecode will not "
            "name the frame the movie shows.");
  // Taken away: the panel goes, and so does the warning.
  window.document->setReviewMoviePath(QString());
  EXPECT_TRUE(panel.isHidden());
  EXPECT_TRUE(message.isHidden());
}

// Loop Selected Note plays the note's frames over and over.
TEST_F(KLReviewMovieTest, LoopPlaysTheSelectedNoteOverAndOver) {
  KL_REQUIRE_FFMPEG();
  const QString movie = klMakeMovie(folder, "loop.mov", "25", "01:00:00:00", 4);
  KLNotesWindowFixture window(klFormat(25), {{"01:00:01:00", "01:00:01:10", "", "Short"}});
  window.document->setReviewMoviePath(movie);
  klWaitForMovie(window);
  window.controller->window()->show();
  KLPlayerPanel& panel = *window.controller->playerPanel();
  window.table().selectRowAlone(0);
  EXPECT_EQ(shownFrame(panel), 25);
  panel.action(KLPlayerPanel::Action::Loop)->setChecked(true);
  EXPECT_FALSE(panel.player().isPaused());
  // Three times the note's length: it has been round more than once, and
  // never past its last frame or before its first.
  std::set<std::int64_t> seen;
  const QDeadlineTimer deadline(1300);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    seen.insert(panel.player().currentFrame());
  }
  EXPECT_GE(*seen.begin(), 25);
  EXPECT_LE(*seen.rbegin(), 35);
  EXPECT_GE(seen.size(), 5u);
  panel.action(KLPlayerPanel::Action::Loop)->setChecked(false);
  panel.stop();
  window.controller->window()->hide();
}
