// The editor-notes window on large documents, against the same operation on
// the model layer without a window, in the same run:
//
// - Open: read a document file and show its window, against reading it.
// - Search: one keystroke in the search field (filter, table, summary),
//   against an array controller over the same notes, sorted as the window
//   sorts, given the same predicate.
// - Ripple: with ripple on, set the first note's out point (every later note
//   moves, undoably) and undo it, against the same moves made with the
//   notes' setters, each recorded on the undo manager as a set-value step
//   (what the window records too), and undone.
//
// - Delete all: Select All and Delete, then its undo, against the same
//   removal and undo through the document's editing.
//
// - Native format: a change of the native format and its undo, through the
//   popup, against the same change through the document's editing.
//
// Each at 25,000, 50,000 and 100,000 notes; the complexity fit shows whether
// the cost grows linearly. Runs on Qt's offscreen platform.

#include "KLBenchSupport.h"
#include "documents/KLDocumentTypes.h"
#include "documents/KLEditorNotesDocument.h"
#include "documents/KLEditorNotesEditing.h"
#include "documents/KLSettingKeys.h"
#include "windows/notes/KLEditorNotesWindowController.h"
#include "widgets/KLTableView.h"
#include "platform/KLUndoManager.h"
#include "platform/KLUserDefaults.h"
#include "platform/KLUserDefaultsController.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

const KLTimecode k25 = KLTimecode::timecodeWithHour(1, 0, 0, 0, 25, false, false);
const char* const kKinds[] = {"Text", "VFX", "Music", "Sound", "Picture", "Color"};

QString documentFile(int notes) {
  static QTemporaryDir dir;
  static std::map<int, QString> files;
  if (auto it = files.find(notes); it != files.end()) return it->second;
  KLEditorNotesDocument document;
  document.setProgramStartTC(k25);
  KLEditorNoteList list;
  for (int i = 0; i < notes; ++i) {
    auto note = std::make_shared<KLEditorNote>();
    note->setPgmInTC(k25.timecodeByAddingFrames(i * 50));
    note->setPgmOutTC(k25.timecodeByAddingFrames(i * 50 + 40));
    note->setElementType(kKinds[i % 6]);
    note->setElementName(QStringLiteral("Element %1").arg(i));
    note->setTitle(QStringLiteral("Note %1 about shot %2").arg(i).arg(i * 7 % 1000));
    note->setSourceName(QStringLiteral("A%1C%2").arg(i % 90, 3, 10, QChar('0')).arg(i % 17));
    list.append(note);
  }
  document.setEditorNotes(list);
  const QString path = dir.filePath(QStringLiteral("notes-%1.klnotes").arg(notes));
  KLError error;
  document.writeToFile(path, KLDocumentTypes::kEditorNotes, &error);
  files[notes] = path;
  return path;
}

std::shared_ptr<KLEditorNotesDocument> readDocument(int notes) {
  auto document = std::make_shared<KLEditorNotesDocument>();
  KLError error;
  document->readFromFile(documentFile(notes), KLDocumentTypes::kEditorNotes, &error);
  return document;
}

struct Window {
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  explicit Window(int notes) : document(readDocument(notes)) {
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

// The same moves on the notes alone, each recorded on the document's undo
// manager as one group, then undone: what the edit is without a window.
void BM_Ripple_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)));
  const KLEditorNoteList notes = document->editorNotes();
  KLUndoManager& undo = document->undoManager();
  const auto move = [&undo](const KLEditorNotePtr& note, bool in, std::int32_t delta) {
    const std::optional<KLTimecode> old = in ? note->pgmInTC() : note->pgmOutTC();
    const QString& key = in ? KLEditorNote::Keys::pgmInTC : KLEditorNote::Keys::pgmOutTC;
    undo.registerUndoSetValue(note.get(), note, key, KLValueTraits<std::optional<KLTimecode>>::toVariant(old));
    const std::optional<KLTimecode> moved = old->timecodeByAddingFrames(delta);
    in ? note->setPgmInTC(moved) : note->setPgmOutTC(moved);
  };
  for (auto _ : state) {
    {
      KLUndoGroup group(undo);
      move(notes.first(), false, 25);
      for (qsizetype i = 1; i < notes.size(); ++i) {
        move(notes[i], true, 25);
        move(notes[i], false, 25);
      }
      undo.setActionName("TC Changes");
    }
    undo.undo();
  }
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
  KLUndoManager& undo = document->undoManager();
  for (auto _ : state) {
    document->editing().removeNotes(document->editorNotes());
    undo.endEventGroup();
    undo.undo();
  }
  setComplexity(state);
}

void BM_DeleteAll_Window(benchmark::State& state) {
  Window window(int(state.range(0)));
  KLUndoManager& undo = window.document->undoManager();
  for (auto _ : state) {
    window.controller->performEditCommand(KLEditCommand::SelectAll);
    window.controller->deleteItemsAction();
    undo.endEventGroup();
    QCoreApplication::processEvents();  // the summary, refreshed once
    undo.undo();
    QCoreApplication::processEvents();
  }
  setComplexity(state);
}

// A native-format change (25 to 30 fps, no timecode moves) and its undo

void BM_NativeFormat_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)));
  KLUndoManager& undo = document->undoManager();
  const KLTimecodeFormat k30{30, false, false};
  for (auto _ : state) {
    document->editing().changeNativeFormat(k30);
    undo.endEventGroup();
    undo.undo();
  }
  setComplexity(state);
}

void BM_NativeFormat_Window(benchmark::State& state) {
  Window window(int(state.range(0)));
  KLUndoManager& undo = window.document->undoManager();
  QComboBox* native = window.controller->nativeFormatPopUp();
  const int thirty = native->findText(QStringLiteral("30.00"));
  for (auto _ : state) {
    native->setCurrentIndex(thirty);
    Q_EMIT native->activated(thirty);
    undo.endEventGroup();
    QCoreApplication::processEvents();
    undo.undo();
    QCoreApplication::processEvents();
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
BENCHMARK(BM_Ripple_Model)->Apply(sizes);
BENCHMARK(BM_Ripple_Window)->Apply(sizes);
BENCHMARK(BM_DeleteAll_Model)->Apply(sizes);
BENCHMARK(BM_DeleteAll_Window)->Apply(sizes);
BENCHMARK(BM_NativeFormat_Model)->Apply(sizes);
BENCHMARK(BM_NativeFormat_Window)->Apply(sizes);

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
                   {"One search keystroke: window / model", "BM_Search_Window", "BM_Search_Model"}});
  return 0;
}
