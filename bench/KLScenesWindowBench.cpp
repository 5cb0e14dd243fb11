// The scene-timings window on large documents, against the same operation on
// the model layer without a window, in the same run:
//
// - Open: read a document file and show its window, against reading it.
// - Search: one keystroke in the search field (filter, table, totals),
//   against an array controller over the same scenes, sorted as the window
//   sorts, given the same predicate, and the totals of what it shows.
// - Edit: type a new assembled time into the first row's cell (the scene
//   changes undoably, the totals follow) and undo it, against the same change
//   made with the scene's setter, recorded on the undo manager, the totals
//   added up again, and undone.
//
// Each at 5,000, 10,000 and 20,000 scenes; the complexity fit shows whether
// the cost grows linearly. Runs on Qt's offscreen platform.

#include "documents/KLDocumentTypes.h"
#include "documents/KLSceneTimingsDocument.h"
#include "documents/KLSceneTimingsFilter.h"
#include "documents/KLSceneTotals.h"
#include "widgets/KLTableView.h"
#include "platform/KLUndoManager.h"
#include "platform/KLUserDefaults.h"
#include "windows/scenes/KLSceneTimingsWindowController.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <map>

namespace {

QString documentFile(int scenes) {
  static QTemporaryDir dir;
  static std::map<int, QString> files;
  if (auto it = files.find(scenes); it != files.end()) return it->second;
  KLSceneTimingsDocument document;
  KLSceneTimingList list;
  for (int i = 0; i < scenes; ++i) {
    auto scene = std::make_shared<KLSceneTiming>();
    scene->setSceneName(i % 7 == 0 ? QStringLiteral("%1A").arg(i / 7) : QString::number(i));
    scene->setSceneCount(1);
    scene->setShootingDay(QString::number(1 + i % 40));
    scene->setEighths(i % 23);
    scene->setEstimatedSecs(30 + i % 200);
    scene->setActualSecs(35 + i % 190);
    if (i % 3) scene->setAssembledSecs(33 + i % 180);
    scene->setNotes(QStringLiteral("Set-up %1, lens %2mm").arg(i % 12).arg(18 + i % 5 * 7));
    list.append(scene);
  }
  document.setSceneTimings(list);
  const QString path = dir.filePath(QStringLiteral("scenes-%1.klscenes").arg(scenes));
  KLError error;
  document.writeToFile(path, KLDocumentTypes::kSceneTimings, &error);
  files[scenes] = path;
  return path;
}

std::shared_ptr<KLSceneTimingsDocument> readDocument(int scenes) {
  auto document = std::make_shared<KLSceneTimingsDocument>();
  KLError error;
  document->readFromFile(documentFile(scenes), KLDocumentTypes::kSceneTimings, &error);
  return document;
}

struct Window {
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  explicit Window(int scenes) : document(readDocument(scenes)) {
    controller = std::make_shared<KLSceneTimingsWindowController>();
    controller->setDocument(document.get());
    controller->showWindow();
    QCoreApplication::processEvents();
  }
  ~Window() { controller->setDocument(nullptr); }
  std::shared_ptr<KLSceneTimingsDocument> document;
  std::shared_ptr<KLSceneTimingsWindowController> controller;
};

void setComplexity(benchmark::State& state) {
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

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

void BM_Search_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)));
  KLArrayController shown;
  shown.bindContent(document.get(), KLSceneTimingsDocument::Keys::sceneTimings);
  shown.setSortDescriptors(KLSceneTimingsDocument::scenesOrder());
  bool toggle = false;
  for (auto _ : state) {
    toggle = !toggle;
    shown.setFilterPredicate(KLSceneTimingsFilter::predicate(std::nullopt, toggle ? "lens 2" : "lens "));
    benchmark::DoNotOptimize(KLSceneTotals::of(shown.arrangedObjects(), false).sceneCount);
  }
  setComplexity(state);
}

void BM_Search_Window(benchmark::State& state) {
  Window window(int(state.range(0)));
  QLineEdit* field = window.controller->searchField();
  field->setText("lens ");
  bool toggle = false;
  for (auto _ : state) {
    toggle = !toggle;
    // One keystroke: "lens " -> "lens 2", then Backspace back to "lens ".
    if (toggle) {
      QTest::keyClick(field, '2');
    } else {
      QTest::keyClick(field, Qt::Key_Backspace);
    }
    benchmark::DoNotOptimize(window.controller->scenesTableModel()->rowCount());
  }
  setComplexity(state);
}

void BM_Edit_Model(benchmark::State& state) {
  const auto document = readDocument(int(state.range(0)));
  KLArrayController shown;
  shown.bindContent(document.get(), KLSceneTimingsDocument::Keys::sceneTimings);
  shown.setSortDescriptors(KLSceneTimingsDocument::scenesOrder());
  KLUndoManager& undo = document->undoManager();
  const KLSceneTimingPtr first = std::static_pointer_cast<KLSceneTiming>(shown.arrangedObjects().first());
  for (auto _ : state) {
    {
      KLUndoGroup group(undo);
      const auto old = first->assembledSecs();
      undo.registerUndo(first.get(), [first, old] { first->setAssembledSecs(old); });
      first->setAssembledSecs(125);
      benchmark::DoNotOptimize(KLSceneTotals::of(shown.arrangedObjects(), false).assembledSecs);
    }
    undo.undo();
    benchmark::DoNotOptimize(KLSceneTotals::of(shown.arrangedObjects(), false).assembledSecs);
  }
  setComplexity(state);
}

void BM_Edit_Window(benchmark::State& state) {
  Window window(int(state.range(0)));
  KLArrayTableModel* model = window.controller->scenesTableModel();
  const QModelIndex assembled = model->index(0, model->columnWithIdentifier(KLSceneTiming::Keys::assembledSecs));
  KLUndoManager& undo = window.document->undoManager();
  for (auto _ : state) {
    model->setData(assembled, "2:05", Qt::EditRole);
    undo.undo();
  }
  setComplexity(state);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(5000)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Open_Model)->Apply(sizes);
BENCHMARK(BM_Open_Window)->Apply(sizes);
BENCHMARK(BM_Search_Model)->Apply(sizes);
BENCHMARK(BM_Search_Window)->Apply(sizes);
BENCHMARK(BM_Edit_Model)->Apply(sizes);
BENCHMARK(BM_Edit_Window)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  KLUserDefaults::useTemporaryStorage();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
