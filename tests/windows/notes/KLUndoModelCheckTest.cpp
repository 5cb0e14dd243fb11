// The undo model check: long random sequences of what a user does in a
// notes window (cell and field edits in every format, preserve-duration and
// ripple edits, add, delete, filter and search, display and native format
// changes, paste), with random undo and redo between them. After every step
// the document and the window agree, a step that changes the file can be
// undone, and Undo and Redo give back the very file of the state they reach;
// at the end, undoing everything gives the starting file byte for byte, and
// redoing everything the final one.
//
// KINOLOOM_MODEL_CHECK_STEPS sets the number of steps (default 3000), split
// into sequences of KINOLOOM_MODEL_CHECK_LENGTH steps (default 3000), each
// checked to its end; KINOLOOM_MODEL_CHECK_SEED replays a failure, and
// KINOLOOM_MODEL_CHECK_TRACE prints each step.

#include "KLNotesWindowFixture.h"
#include "KLTestPrinters.h"
#include "widgets/KLFormattedField.h"
#include "widgets/KLTextField.h"
#include "platform/KLPropertyList.h"
#include "platform/KLUserDefaultsController.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

QByteArray fileBytes(const KLEditorNotesDocument& document) {
  QString error;
  const auto xml = KLPropertyList::xmlData(document.propertyList(), &error);
  EXPECT_TRUE(xml.has_value()) << error.toStdString();
  return xml.value_or(QByteArray());
}

// The first lines where two files differ, for a readable failure.
std::string firstDifference(const QByteArray& actual, const QByteArray& expected) {
  const QList<QByteArray> a = actual.split('\n'), b = expected.split('\n');
  std::string out;
  for (qsizetype i = 0, shown = 0; i < std::max(a.size(), b.size()) && shown < 6; ++i) {
    const QByteArray left = i < a.size() ? a[i] : "(end)", right = i < b.size() ? b[i] : "(end)";
    if (left == right) continue;
    out += "line " + std::to_string(i + 1) + ": " + left.trimmed().toStdString() + "  expected  " + right.trimmed().toStdString() + "\n";
    ++shown;
  }
  return out;
}

class ModelCheck {
 public:
  ModelCheck(std::uint64_t seed)
      : random_(seed),
        f_(klFormat(24, true),
           {{"01:00:00:00", "01:00:04:00", "VFX", "Sky"},
            {"01:00:04:00", "01:00:09:12", "Text", "Lower third"},
            {"01:00:10:00", "01:00:12:00", "VFX", "Wire removal"},
            {"01:00:12:00", "01:00:20:00", "Music", "Cue 1M2"},
            {"01:00:20:00", "01:00:21:01", "Text", "Credit"}}) {}

  // One step; false with `failure` set when an invariant breaks.
  void step() {
    const int kind = static_cast<int>(pick(100));
    lastKind_ = kind >= 30 && kind < 38 ? Kind::Undo : kind >= 38 && kind < 44 ? Kind::Redo : Kind::Other;
    if (qEnvironmentVariableIsSet("KINOLOOM_MODEL_CHECK_TRACE")) std::printf("step kind %d\n", kind);
    if (kind < 30) return cellEdit();
    if (kind < 38) return undoStep();
    if (kind < 44) return redoStep();
    if (kind < 50) return gesture([&] { f_.controller->addNewItemAction(); });
    if (kind < 55) return deleteSome();
    if (kind < 62) return toggleModes();
    if (kind < 68) return f_.controller->setSearchString(pickOf<QString>({"", "", "a", "Cue", "sky", "zz", "01"}));
    if (kind < 73) return f_.controller->setElementTypeFilterIndex(static_cast<qint64>(pick(f_.controller->elementTypeFilterPopUp()->count())));
    if (kind < 79) return choose(f_.controller->displayFormatPopUp());
    if (kind < 83) return choose(f_.controller->nativeFormatPopUp());
    if (kind < 90) return pasteIntoCell();
    if (kind < 95) return programNameEdit();
    return programStartEdit();
  }

  // What must hold after every step.
  void checkConsistency() {
    const KLObjectList arranged = f_.controller->shownEditorNotesController().arrangedObjects();
    ASSERT_EQ(f_.controller->allEditorNotesController().arrangedObjects().size(), f_.document->editorNotes().size())
        << "the list of all notes holds every note";
    ASSERT_EQ(f_.model().rowCount(), arranged.size()) << "table rows and shown notes";
    std::set<const KLObservable*> inDocument;
    for (const KLEditorNotePtr& note : f_.document->editorNotes()) {
      ASSERT_TRUE(inDocument.insert(note.get()).second) << "a note twice in the document";
      const KLTimecodeFormat format = f_.document->programStartTC().format();
      for (const auto& tc : {note->pgmInTC(), note->pgmOutTC(), note->sourceInTC(), note->sourceOutTC()})
        if (tc) {
          ASSERT_EQ(tc->format(), format) << "a timecode outside the document's format";
        }
    }
    std::set<const KLObservable*> seen;
    for (const auto& object : arranged) {
      ASSERT_TRUE(inDocument.count(object.get())) << "a shown note that is not in the document";
      ASSERT_TRUE(seen.insert(object.get()).second) << "a note shown twice";
    }
    if (f_.controller->searchField()->text().isEmpty() && f_.controller->elementTypeFilterPopUp()->currentIndex() == 0) {
      ASSERT_EQ(arranged.size(), f_.document->editorNotes().size()) << "Show All shows every note";
    }
    for (int row = 0; row < f_.model().rowCount(); ++row)
      ASSERT_EQ(f_.cell(row, "title"), static_cast<KLEditorNote&>(*arranged[row]).title()) << "a cell behind its note";
  }

  // Undoing everything gives the starting file; redoing everything gives the
  // file as it was at the end.
  void checkUndoRedoAll(const QByteArray& start) {
    const QByteArray end = fileBytes(*f_.document);
    int undone = 0;
    while (f_.undo().canUndo()) {
      f_.undo().undo();
      ++undone;
      lastKind_ = Kind::Undo;
      checkHistory();
      ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "at undo " << undone << " of everything";
    }
    ASSERT_TRUE(fileBytes(*f_.document) == start) << "after undoing " << undone << " steps:\n"
                                                  << firstDifference(fileBytes(*f_.document), start);
    checkConsistency();
    // Redo as many steps as were undone: steps the sequence itself undid at
    // its end stay undone.
    int redone = 0;
    while (redone < undone) {
      ASSERT_TRUE(f_.undo().canRedo()) << "only " << redone << " of " << undone << " steps can be redone";
      f_.undo().redo();
      ++redone;
      lastKind_ = Kind::Redo;
      checkHistory();
      ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "at redo " << redone << " of everything";
    }
    ASSERT_TRUE(fileBytes(*f_.document) == end) << "after redoing " << undone << " steps:\n"
                                                << firstDifference(fileBytes(*f_.document), end);
    checkConsistency();
  }

  QByteArray bytes() const { return fileBytes(*f_.document); }

  // The history as the user sees it: the file after each undoable step,
  // named by the undo manager's state. A step that changes the file must add
  // a state; Undo and Redo must give back exactly the file of the state they
  // reach.
  void startHistory() { history_ = {{f_.undo().stateId(), bytes()}}, cursor_ = 0; }
  void checkHistory() {
    const std::uint64_t id = f_.undo().stateId();
    const QByteArray now = bytes();
    if (id == history_[cursor_].first) {
      ASSERT_TRUE(now == history_[cursor_].second) << "the file changed without an undoable step:\n"
                                                   << firstDifference(now, history_[cursor_].second);
      return;
    }
    if (lastKind_ == Kind::Undo || lastKind_ == Kind::Redo) {
      const std::size_t expected = lastKind_ == Kind::Undo ? cursor_ - 1 : cursor_ + 1;
      ASSERT_LT(expected, history_.size());
      ASSERT_EQ(id, history_[expected].first) << "undo or redo reached an unexpected state";
      cursor_ = expected;
      ASSERT_TRUE(now == history_[cursor_].second) << (lastKind_ == Kind::Undo ? "undo" : "redo")
                                                   << " did not give back the file:\n" << firstDifference(now, history_[cursor_].second);
      return;
    }
    history_.resize(cursor_ + 1);
    history_.emplace_back(id, now);
    ++cursor_;
  }


 private:
  std::uint32_t pick(std::uint32_t bound) { return bound == 0 ? 0 : static_cast<std::uint32_t>(random_() % bound); }
  template <class T>
  T pickOf(std::initializer_list<T> values) { return *(values.begin() + pick(static_cast<std::uint32_t>(values.size()))); }

  template <class Action>
  void gesture(Action action) {
    action();
    f_.undo().endEventGroup();
  }

  int randomRow() { return static_cast<int>(pick(static_cast<std::uint32_t>(f_.model().rowCount()))); }

  // A text for a column: mostly near what a row shows, sometimes nonsense.
  QString textFor(const char* column, int row) {
    const QString current = f_.cell(row, column);
    const std::string_view key(column);
    const bool timecode = key == "pgmInTC" || key == "pgmOutTC" || key == "duration" || key == "sourceInTC" || key == "sourceOutTC";
    if (!timecode) return pickOf<QString>({"", "Sky", "Lower third", "Cue 2M1", QStringLiteral("Caf\u00e9"), "two\nlines"});
    switch (pick(6)) {
      case 0: return pickOf<QString>({"", "garbage", "1:2", "99:99:99:99"});
      case 1: return f_.cell(randomRow(), column);
      default: {
        if (current.size() < 2) return QStringLiteral("01:00:%1:00").arg(pick(60), 2, 10, QLatin1Char('0'));
        QString text = current;
        text.chop(2);
        return text + QStringLiteral("%1").arg(pick(24), 2, 10, QLatin1Char('0'));
      }
    }
  }

  void cellEdit() {
    if (f_.model().rowCount() == 0) return;
    const char* column = pickOf<const char*>({"pgmInTC", "pgmOutTC", "duration", "elementType", "elementName", "title",
                                              "sourceName", "sourceInTC", "sourceOutTC"});
    const int row = randomRow();
    editCell(row, column, textFor(column, row));
  }

  void editCell(int row, const char* column, const QString& text) {
    const QByteArray before = bytes();
    const bool couldUndo = f_.undo().canUndo();
    const bool accepted = f_.edit(row, column, text);
    if (qEnvironmentVariableIsSet("KINOLOOM_MODEL_CHECK_TRACE"))
      std::printf("  edit row %d %s \"%s\": %s\n", row, column, qPrintable(text), accepted ? "accepted" : "refused");
    if (!accepted) {
      // A refused edit changes nothing, undo history included.
      ASSERT_TRUE(bytes() == before) << "a refused edit of " << column << " to \"" << text.toStdString() << "\" changed the file:\n"
                                     << firstDifference(bytes(), before);
      ASSERT_EQ(f_.undo().canUndo(), couldUndo);
    }
  }

  void pasteIntoCell() {
    if (f_.model().rowCount() == 0) return;
    const char* column = pickOf<const char*>({"pgmInTC", "title", "sourceName", "duration"});
    QApplication::clipboard()->setText(f_.cell(randomRow(), column));
    editCell(randomRow(), column, QApplication::clipboard()->text());
  }

  void undoStep() {
    if (f_.undo().canUndo()) f_.undo().undo();
    else lastKind_ = Kind::Other;
  }
  void redoStep() {
    if (f_.undo().canRedo()) f_.undo().redo();
    else lastKind_ = Kind::Other;
  }

  void deleteSome() {
    if (f_.model().rowCount() == 0) return;
    QList<qsizetype> rows{randomRow()};
    if (pick(3) == 0) rows.append(randomRow());
    f_.controller->shownEditorNotesController().setSelectionIndexes(rows);
    gesture([&] { f_.controller->deleteItemsAction(); });
  }

  void toggleModes() {
    if (pick(2) == 0)
      f_.controller->setPreserveDurationMode(pick(2) == 0);
    else
      f_.controller->setRippleUpdateMode(pick(2) == 0);
  }

  void choose(QComboBox* popUp) {
    if (popUp->count() == 0) return;
    popUp->setCurrentIndex(static_cast<int>(pick(static_cast<std::uint32_t>(popUp->count()))));
    gesture([&] { f_.controller->formatPopUpAction(popUp); });
  }

  void programNameEdit() {
    KLTextField* field = f_.controller->programNameField();
    field->setText(pickOf<QString>({"Reel 1", "", QStringLiteral("\u00c9pisode 2"), "Reel 1"}));
    gesture([&] { field->commitEditing(); });
  }

  void programStartEdit() {
    KLFormattedField* field = f_.controller->programStartField();
    field->setText(pickOf<QString>({"01:00:00:00", "00:59:30:00", "10:00:00:00", "nonsense"}));
    gesture([&] { field->commitEditing(); });
    // A refused start stays in the field; the user gives up with the value shown.
    field->setObjectValue(QVariant::fromValue(f_.document->programStartTC()));
  }

  enum class Kind { Other, Undo, Redo };
  std::mt19937_64 random_;
  KLNotesWindowFixture f_;
  std::vector<std::pair<std::uint64_t, QByteArray>> history_;
  std::size_t cursor_ = 0;
  Kind lastKind_ = Kind::Other;
};

TEST(KLUndoModelCheck, RandomGesturesUndoAndRedoExactly) {
  const std::uint64_t baseSeed = qEnvironmentVariableIsSet("KINOLOOM_MODEL_CHECK_SEED")
                                     ? qEnvironmentVariable("KINOLOOM_MODEL_CHECK_SEED").toULongLong()
                                     : QRandomGenerator::global()->generate64();
  const qint64 steps = qEnvironmentVariableIsSet("KINOLOOM_MODEL_CHECK_STEPS") ? qEnvironmentVariable("KINOLOOM_MODEL_CHECK_STEPS").toLongLong() : 3000;
  const qint64 length = qEnvironmentVariableIsSet("KINOLOOM_MODEL_CHECK_LENGTH") ? qEnvironmentVariable("KINOLOOM_MODEL_CHECK_LENGTH").toLongLong() : 3000;
  qint64 done = 0;
  for (std::uint64_t sequence = 0; done < steps; ++sequence) {
    const std::uint64_t seed = baseSeed + sequence;
    SCOPED_TRACE("replay with KINOLOOM_MODEL_CHECK_SEED=" + std::to_string(seed) + " KINOLOOM_MODEL_CHECK_STEPS=" +
                 std::to_string(std::min(length, steps - done)));
    ModelCheck check(seed);
    const QByteArray start = check.bytes();
    check.startHistory();
    for (qint64 i = 0; i < length && done < steps; ++i, ++done) {
      check.step();
      if (::testing::Test::HasFatalFailure()) return;
      check.checkConsistency();
      if (!::testing::Test::HasFatalFailure()) check.checkHistory();
      if (::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "after step " << i;
        return;
      }
    }
    check.checkUndoRedoAll(start);
    if (::testing::Test::HasFatalFailure()) return;
    KLUserDefaultsController::sharedUserDefaultsController().revertToInitialValues();
  }
  std::printf("[          ] %lld steps checked (first seed %llu)\n", static_cast<long long>(done), static_cast<unsigned long long>(baseSeed));
}

}  // namespace
