// The editor-notes window on large documents, against the same operation on
// the model layer without a window, in the same run:
//
// - Open: read a document file and show its window, against reading it.
// - Search: one keystroke in the search field (filter, table, summary),
//   against an array controller over the same notes, sorted as the window
//   sorts, given the same predicate. Search_Real does it on a 29.97 DF
//   document with descriptions of real length (about 60 characters, some
//   accented), typing "sky" and taking it back a key at a time.
// - Ripple: with ripple on, set the first note's out point (every later note
//   moves, undoably) and undo it, against the same edit on the document's
//   own editing, without a window. A further run keeps fifty ripple edits
//   and reports the undo history's memory per note moved.
// - Delete: Select All and Delete, and every other note selected and
//   Delete, each with its undo, against the same removal and undo through
//   the document's editing.
// - Native format: a change of the native format and its undo, through the
//   popup, against the same change through the document's editing.
// - Paste: 10,000 notes copied from a notes window, pasted with Edit ▸ Paste
//   and undone, against reading the same clipboard data and pasting through
//   the document's editing.
// - Sort: a click on the Title heading (one way, then back), against an
//   array controller over the same notes given the same order.
// - Display format: the display popup of a 23.98 document between 23.98
//   and 29.97 (pulldown), the table drawn, against converting every
//   program point and the net duration.
//
// Each at 25,000, 50,000 and 100,000 notes; the complexity fit shows whether
// the cost grows linearly. Runs on Qt's offscreen platform.

#include "KLBenchSupport.h"
#include "documents/KLDocumentTypes.h"
#include "documents/KLEditorNotesDocument.h"
#include "documents/KLEditorNotesEditing.h"
#include "documents/KLEditorNotesSummary.h"
#include "documents/KLSettingKeys.h"
#include "windows/notes/KLEditorNotesWindowController.h"
#include "widgets/KLTableView.h"
#include "platform/KLUndoManager.h"
#include "platform/KLUserDefaults.h"
#include "platform/KLUserDefaultsController.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>

#include <chrono>
#include <functional>

#include <map>

namespace {

const KLTimecode k25 = KLTimecode::timecodeWithHour(1, 0, 0, 0, 25, false, false);
const char* const kKinds[] = {"Text", "VFX", "Music", "Sound", "Picture", "Color"};

const KLTimecode k2997DF = KLTimecode::timecodeWithHour(1, 0, 0, 0, 30, true, true);
// Notes as an assistant editor writes them.
const char* const kDescriptions[] = {
    "Replace the sky in the wide shot and match the grade of the reverse",
    "Crème brûlée sign in the café window: remove the logo before delivery",
    "Boom dips into frame on the dolly move, paint it out in the last second",
    "Temp music: the cue ends early, extend it or find a longer library track",
    "Flash frame at the cut, check the online and the conform for this reel",
    "Add a title card for the location, same font as the opening sequence",
    "Dialogue is soft here: ADR for the line, or lift it from take 4 of the scene",
    "Stabilise the handheld push-in; the crop may show the edge of the set",
};

QString documentFile(int notes, bool real = false) {
  static QTemporaryDir dir;
  static std::map<std::pair<int, bool>, QString> files;
  if (auto it = files.find({notes, real}); it != files.end()) return it->second;
  KLEditorNotesDocument document;
  const KLTimecode start = real ? k2997DF : k25;
  document.setProgramStartTC(start);
  KLEditorNoteList list;
  for (int i = 0; i < notes; ++i) {
    auto note = std::make_shared<KLEditorNote>();
    // The real notes stay within the day (eight frames apart), in program
    // order, as a document's notes are kept.
    const int spacing = real ? 8 : 50;
    note->setPgmInTC(start.timecodeByAddingFrames(i * spacing));
    note->setPgmOutTC(start.timecodeByAddingFrames(i * spacing + spacing * 4 / 5));
    note->setElementType(kKinds[i % 6]);
    note->setElementName(QStringLiteral("Element %1").arg(i));
    note->setTitle(real ? QStringLiteral("%1 (sc. %2)").arg(QString::fromUtf8(kDescriptions[i % 8])).arg(i % 120 + 1)
                        : QStringLiteral("Note %1 about shot %2").arg(i).arg(i * 7 % 1000));
    note->setSourceName(QStringLiteral("A%1C%2").arg(i % 90, 3, 10, QChar('0')).arg(i % 17));
    list.append(note);
  }
  document.setEditorNotes(list);
  const QString path = dir.filePath(QStringLiteral("notes-%1%2.klnotes").arg(notes).arg(real ? "-real" : ""));
  KLError error;
  document.writeToFile(path, KLDocumentTypes::kEditorNotes, &error);
  files[{notes, real}] = path;
  return path;
}

std::shared_ptr<KLEditorNotesDocument> readDocument(int notes, bool real = false) {
  auto document = std::make_shared<KLEditorNotesDocument>();
  KLError error;
  document->readFromFile(documentFile(notes, real), KLDocumentTypes::kEditorNotes, &error);
  return document;
}

struct Window {
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  explicit Window(int notes, bool real = false) : document(readDocument(notes, real)) {
    controller = std::make_shared<KLEditorNotesWindowController>();
    controller->setDocument(document.get());
    controller->showWindow();
    QCoreApplication::processEvents();
  }
  ~Window() {
    controller->setDocument(nullptr);
  }
  std::shared_ptr<KLEditorNotesDocument> document;
  std::shared_ptr<KLEditorNotesWindowController> controller;
};

void setComplexity(benchmark::State& state) {
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The time of a gesture and of its undo, apart, in milliseconds per
// iteration: reported as the counters "gesture_ms" and "undo_ms".
class Phases {
 public:
  void start() { at_ = std::chrono::steady_clock::now(); }
  void gestureEnded() { gesture_ += lap(); }
  void undoEnded() { undo_ += lap(); }
  void report(benchmark::State& state) const {
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["gesture_ms"] = gesture_ / n;
    state.counters["undo_ms"] = undo_ / n;
  }

 private:
  double lap() {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - at_).count();
    at_ = now;
    return ms;
  }
  std::chrono::steady_clock::time_point at_;
  double gesture_ = 0;
  double undo_ = 0;
};

// Each iteration: `gesture` as one undo group, then its undo, each phase
// timed (Phases). In a window the events a gesture leaves (the summary, the
// repaint) are handled within its phase. `prepare`, when given, runs
// untimed before each gesture.
enum class Where { Model, Window };
template <class Gesture>
void timeGestureAndUndo(benchmark::State& state, KLUndoManager& undo, Where where, Gesture&& gesture,
                        const std::function<void()>& prepare = {}) {
  const auto settle = [where] {
    if (where == Where::Window) QCoreApplication::processEvents();
  };
  Phases phases;
  for (auto _ : state) {
    if (prepare) {
      state.PauseTiming();
      prepare();
      settle();
      state.ResumeTiming();
    }
    phases.start();
    gesture();
    undo.endEventGroup();
    settle();
    phases.gestureEnded();
    undo.undo();
    settle();
    phases.undoEnded();
  }
  phases.report(state);
  setComplexity(state);
}

// Open

void BM_Open_Model(benchmark::State& state) {
  documentFile(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(readDocument(int(state.range(0))));
  setComplexity(state);
}

void BM_Open_Window(benchmark::State& state) {
  documentFile(int(state.range(0)));
  for (auto _ : state) {
    auto window = std::make_unique<Window>(int(state.range(0)));
    benchmark::DoNotOptimize(window->controller.get());
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  setComplexity(state);
}

// Search

QList<KLPredicate> searchPredicate(const QString& text) {
  QList<KLPredicate> anyField;
  for (const char* key : {"elementType", "elementName", "title", "sourceName"}) {
    anyField.append(*KLPredicate::predicateWithFormat("%K contains[cd] %@", {QString(key), text}));
  }
  return {KLPredicate::orPredicateWithSubpredicates(anyField)};
}

// The window's sort order: program in point, then duration, by frame count.
KLSortDescriptors windowSortOrder() {
  const auto byFrames = [](const QVariant& a, const QVariant& b) {
    return a.value<KLTimecode>().compare(b.value<KLTimecode>());
  };
  return {KLSortDescriptor("pgmInTC", true, byFrames, "compare:"), KLSortDescriptor("duration", true, byFrames, "compare:")};
}

void BM_Search_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)));
  KLArrayController shown;
  shown.bindContent(document.get(), "editorNotes");
  shown.setSortDescriptors(windowSortOrder());
  bool toggle = false;
  for (auto _ : state) {
    toggle = !toggle;
    shown.setFilterPredicate(KLPredicate::andPredicateWithSubpredicates(searchPredicate(toggle ? "shot 1" : "shot ")));
    benchmark::DoNotOptimize(shown.arrangedObjects().size());
  }
  setComplexity(state);
}

// "sky" typed and taken back, a key at a time: the search after each key.
const char* const kTyped[] = {"s", "sk", "sky", "sk", "s", ""};

void BM_Search_Real_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)), true);
  KLArrayController shown;
  shown.bindContent(document.get(), "editorNotes");
  shown.setSortDescriptors(windowSortOrder());
  std::size_t key = 0;
  for (auto _ : state) {
    const QString text = QString::fromLatin1(kTyped[key++ % std::size(kTyped)]);
    shown.setFilterPredicate(text.isEmpty() ? std::nullopt
                                            : std::optional(KLPredicate::andPredicateWithSubpredicates(searchPredicate(text))));
    benchmark::DoNotOptimize(shown.arrangedObjects().size());
  }
  setComplexity(state);
}

void BM_Search_Real_Window(benchmark::State& state) {
  Window window(int(state.range(0)), true);
  QLineEdit* field = window.controller->searchField();
  std::size_t key = 0;
  for (auto _ : state) {
    if (key++ % std::size(kTyped) < 3) {
      QTest::keyClick(field, "sky"[(key - 1) % std::size(kTyped)]);
    } else {
      QTest::keyClick(field, Qt::Key_Backspace);
    }
    benchmark::DoNotOptimize(window.controller->notesTableModel()->rowCount());
  }
  setComplexity(state);
}

void BM_Search_Window(benchmark::State& state) {
  Window window(int(state.range(0)));
  QLineEdit* field = window.controller->searchField();
  field->setText("shot ");
  bool toggle = false;
  for (auto _ : state) {
    toggle = !toggle;
    // One keystroke: "shot " -> "shot 1", then Backspace back to "shot ".
    if (toggle) {
      QTest::keyClick(field, '1');
    } else {
      QTest::keyClick(field, Qt::Key_Backspace);
    }
    benchmark::DoNotOptimize(window.controller->notesTableModel()->rowCount());
  }
  setComplexity(state);
}

// Ripple edit at the first note, and its undo

// The same edit on the document alone: its editing, ripple on, moves every
// later note as one undo group, then undoes it.
void BM_Ripple_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)));
  const KLEditorNotePtr first = document->editorNotes().first();
  KLUndoManager& undo = document->undoManager();
  KLEditorNotesEditing& editing = document->editing();
  editing.setRipple(true);
  const KLTimecode out = k25.timecodeByAddingFrames(65);
  for (auto _ : state) {
    first->setPgmOutTC(out);
    undo.endEventGroup();
    undo.undo();
  }
  editing.setRipple(false);
  setComplexity(state);
}

void BM_Ripple_Window(benchmark::State& state) {
  Window window(int(state.range(0)));
  KLUserDefaultsController::sharedUserDefaultsController().setValueForSetting(true, u"KLTimecodeRippleForward");
  KLArrayTableModel* model = window.controller->notesTableModel();
  const QModelIndex firstOut = model->index(0, model->columnWithIdentifier("pgmOutTC"));
  KLUndoManager& undo = window.document->undoManager();
  for (auto _ : state) {
    model->setData(firstOut, "01:00:02:15", Qt::EditRole);
    undo.undo();
  }
  KLUserDefaultsController::sharedUserDefaultsController().setValueForSetting(false, u"KLTimecodeRippleForward");
  setComplexity(state);
}

// Select All and Delete, and its undo

// The same removal and its undo on the model: the document's own editing,
// with no window.
void BM_DeleteAll_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)));
  timeGestureAndUndo(state, document->undoManager(), Where::Model,
                     [&] { document->editing().removeNotes(document->editorNotes()); });
}

void BM_DeleteAll_Window(benchmark::State& state) {
  Window window(int(state.range(0)));
  timeGestureAndUndo(state, window.document->undoManager(), Where::Window, [&] {
    window.controller->performEditCommand(KLEditCommand::SelectAll);
    window.controller->deleteItemsAction();
  });
}

// A native-format change (25 to 30 fps, no timecode moves) and its undo

void BM_NativeFormat_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)));
  const KLTimecodeFormat k30{30, false, false};
  timeGestureAndUndo(state, document->undoManager(), Where::Model,
                     [&] { document->editing().changeNativeFormat(k30); });
}

void BM_NativeFormat_Window(benchmark::State& state) {
  Window window(int(state.range(0)));
  QComboBox* native = window.controller->nativeFormatPopUp();
  const int thirty = native->findText(QStringLiteral("30.00"));
  timeGestureAndUndo(state, window.document->undoManager(), Where::Window, [&] {
    native->setCurrentIndex(thirty);
    Q_EMIT native->activated(thirty);
  });
}

// What the undo history keeps: fifty ripple edits at the first note of the
// window, each moving every other note, with the heap in use measured
// before and after (malloc's own count, mapped blocks included). The
// counter is the growth per note moved.
void BM_RippleUndoMemory(benchmark::State& state) {
  Window window(int(state.range(0)));
  KLUserDefaultsController::sharedUserDefaultsController().setValueForSetting(true, u"KLTimecodeRippleForward");
  KLArrayTableModel* model = window.controller->notesTableModel();
  const QModelIndex firstOut = model->index(0, model->columnWithIdentifier("pgmOutTC"));
  KLUndoManager& undo = window.document->undoManager();
  const auto inUse = [] {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
  };
  constexpr int kEdits = 50;
  double perNote = 0;
  for (auto _ : state) {
    QCoreApplication::processEvents();
    const double before = inUse();
    for (int i = 0; i < kEdits; ++i) {
      // 01:00:01:15, 01:00:01:16, ...: each edit moves the later notes.
      model->setData(firstOut, QStringLiteral("01:00:01:%1").arg(15 + i % 10, 2, 10, QChar('0')), Qt::EditRole);
      undo.endEventGroup();
      QCoreApplication::processEvents();
    }
    perNote = (inUse() - before) / (double(kEdits) * double(state.range(0) - 1));
    state.PauseTiming();
    undo.removeAllActions();
    state.ResumeTiming();
  }
  KLUserDefaultsController::sharedUserDefaultsController().setValueForSetting(false, u"KLTimecodeRippleForward");
  state.counters["bytes_per_note_moved"] = perNote;
  state.counters["undo_steps"] = double(kEdits);
}

// Delete of a scattered selection (every other note), and its undo

KLEditorNoteList everyOther(const KLEditorNoteList& notes) {
  KLEditorNoteList chosen;
  for (qsizetype i = 0; i < notes.size(); i += 2) chosen.append(notes[i]);
  return chosen;
}

void BM_DeleteEveryOther_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)));
  const KLEditorNoteList chosen = everyOther(document->editorNotes());
  timeGestureAndUndo(state, document->undoManager(), Where::Model, [&] { document->editing().removeNotes(chosen); });
}

void BM_DeleteEveryOther_Window(benchmark::State& state) {
  Window window(int(state.range(0)));
  KLArrayController& shown = window.controller->shownEditorNotesController();
  QList<qsizetype> rows;
  for (qsizetype i = 0; i < shown.arrangedObjects().size(); i += 2) rows.append(i);
  timeGestureAndUndo(
      state, window.document->undoManager(), Where::Window, [&] { window.controller->deleteItemsAction(); },
      [&] { shown.setSelectionIndexes(rows); });
}

// Paste of 10,000 notes copied from a notes window, and its undo

QByteArray tenThousandNotes(const KLEditorNotesDocument& document) {
  return document.pasteboardData(document.editorNotes().mid(0, 10000));
}

void BM_Paste_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)));
  KLUndoManager& undo = document->undoManager();
  const QByteArray data = tenThousandNotes(*document);
  timeGestureAndUndo(state, undo, Where::Model, [&] {
    KLError error;
    const std::optional<KLEditorNoteList> notes =
        KLEditorNotesDocument::notesFromPasteboardData(data, document->programStartTC().format(), &error);
    document->editing().pasteNotes(*notes);
  });
}

void BM_Paste_Window(benchmark::State& state) {
  Window window(int(state.range(0)));
  KLUndoManager& undo = window.document->undoManager();
  auto* data = new QMimeData;
  data->setData(KLEditorNotesDocument::kPasteboardType, tenThousandNotes(*window.document));
  QApplication::clipboard()->setMimeData(data);
  window.controller->notesTableView()->setFocus();
  timeGestureAndUndo(state, undo, Where::Window,
                     [&] { window.controller->performEditCommand(KLEditCommand::Paste); });
}

// Sort by a heading (the title column, one way and back)

void BM_Sort_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)));
  KLArrayController shown;
  shown.bindContent(document.get(), "editorNotes");
  shown.setSortDescriptors(windowSortOrder());
  const KLSortDescriptor byTitle = KLEditorNote::sortDescriptorForKey("title");
  bool down = false;
  for (auto _ : state) {
    down = !down;
    KLSortDescriptors order = windowSortOrder();
    order.prepend(down ? byTitle : byTitle.reversed());
    shown.setSortDescriptors(order);
    benchmark::DoNotOptimize(shown.arrangedObjects().size());
  }
  setComplexity(state);
}

void BM_Sort_Window(benchmark::State& state) {
  Window window(int(state.range(0)));
  QHeaderView* header = window.controller->notesTableView()->horizontalHeader();
  const int title = window.controller->notesTableModel()->columnWithIdentifier("title");
  for (auto _ : state) {
    Q_EMIT header->sectionClicked(title);
    QCoreApplication::processEvents();
  }
  setComplexity(state);
}

// A display-format change: a 23.98 document shown at 29.97 (pulldown) and
// back. Every program timecode and the net duration are converted again.

const KLTimecodeFormat k2398{24, true, false};
const KLTimecodeFormat k2997{30, true, false};

void BM_DisplayFormat_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)));
  document->editing().changeNativeFormat(k2398);
  const KLEditorNoteList notes = document->editorNotes();
  const KLObjectList objects(notes.begin(), notes.end());
  auto converter = std::make_shared<KLTimecodeConverter>();
  converter->setNativePgmStartTC(document->programStartTC());
  for (const KLEditorNotePtr& note : notes) note->setTimecodeConverter(converter);
  bool pulldown = false;
  for (auto _ : state) {
    pulldown = !pulldown;
    const KLTimecodeFormat format = pulldown ? k2997 : k2398;
    converter->setDisplayPgmStartTC(document->programStartTC().withDigitsInFormat(format));
    std::int64_t sum = 0;
    for (const KLEditorNotePtr& note : notes) {
      sum += note->convertedPgmInTC()->framesSinceZero();
      sum += note->convertedPgmOutTC()->framesSinceZero();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(KLEditorNotesSummary::netDuration(objects, format));
  }
  for (const KLEditorNotePtr& note : notes) note->setTimecodeConverter(nullptr);
  setComplexity(state);
}

void BM_DisplayFormat_Window(benchmark::State& state) {
  Window window(int(state.range(0)));
  window.document->editing().changeNativeFormat(k2398);
  window.document->undoManager().removeAllActions();
  QCoreApplication::processEvents();
  QComboBox* display = window.controller->displayFormatPopUp();
  const int native = display->currentIndex();
  const int pulldown = display->findText(QStringLiteral("29.97 NDF"), Qt::MatchStartsWith);
  if (pulldown < 0) {
    state.SkipWithError("no 29.97 NDF display format offered");
    return;
  }
  bool toPulldown = false;
  for (auto _ : state) {
    toPulldown = !toPulldown;
    const int index = toPulldown ? pulldown : native;
    display->setCurrentIndex(index);
    Q_EMIT display->activated(index);
    QCoreApplication::processEvents();
    // What the user sees: the rows on screen drawn in the new format.
    window.controller->notesTableView()->viewport()->repaint();
  }
  setComplexity(state);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(25000)->Arg(50000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Open_Model)->Apply(sizes);
BENCHMARK(BM_Open_Window)->Apply(sizes);
BENCHMARK(BM_Search_Model)->Apply(sizes);
BENCHMARK(BM_Search_Window)->Apply(sizes);
BENCHMARK(BM_Search_Real_Model)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Real_Window)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ripple_Model)->Apply(sizes);
BENCHMARK(BM_Ripple_Window)->Apply(sizes);
BENCHMARK(BM_DeleteAll_Model)->Apply(sizes);
BENCHMARK(BM_DeleteAll_Window)->Apply(sizes);
BENCHMARK(BM_NativeFormat_Model)->Apply(sizes);
BENCHMARK(BM_NativeFormat_Window)->Apply(sizes);
BENCHMARK(BM_DeleteEveryOther_Model)->Apply(sizes);
BENCHMARK(BM_DeleteEveryOther_Window)->Apply(sizes);
BENCHMARK(BM_Paste_Model)->Apply(sizes);
BENCHMARK(BM_Paste_Window)->Apply(sizes);
BENCHMARK(BM_Sort_Model)->Apply(sizes);
BENCHMARK(BM_Sort_Window)->Apply(sizes);
BENCHMARK(BM_DisplayFormat_Model)->Apply(sizes);
BENCHMARK(BM_DisplayFormat_Window)->Apply(sizes);
BENCHMARK(BM_RippleUndoMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  KLUserDefaults::useTemporaryStorage();
  KLUserDefaultsController::sharedUserDefaultsController().setInitialValues(
      KLSettingKeys::editingInitialValues());
  KLRunBenchmarks(&argc, argv,
                  {{"Ripple edit and its undo: window / model", "BM_Ripple_Window", "BM_Ripple_Model"},
                   {"Open a document: window / model", "BM_Open_Window", "BM_Open_Model"},
                   {"One search keystroke: window / model", "BM_Search_Window", "BM_Search_Model"},
                   {"One search keystroke, 29.97 DF, real descriptions: window / model", "BM_Search_Real_Window",
                    "BM_Search_Real_Model"},
                   {"Select All, Delete and its undo: window / model", "BM_DeleteAll_Window", "BM_DeleteAll_Model"},
                   {"Delete every other note and its undo: window / model", "BM_DeleteEveryOther_Window",
                    "BM_DeleteEveryOther_Model"},
                   {"Native format and its undo: window / model", "BM_NativeFormat_Window", "BM_NativeFormat_Model"},
                   {"Paste 10,000 notes and its undo: window / model", "BM_Paste_Window", "BM_Paste_Model"},
                   {"Sort by a heading: window / model", "BM_Sort_Window", "BM_Sort_Model"},
                   {"Display format: window / model", "BM_DisplayFormat_Window", "BM_DisplayFormat_Model"}});
  return 0;
}
