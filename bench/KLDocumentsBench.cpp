// Editor-notes documents of 10,000 and 100,000 notes: opening, saving and
// exporting, against two baselines measured in the same run on the same file:
// a bare parse by libxml2 (the reader's parser) with handlers that do nothing,
// and python3's plistlib reading the file (timed by python itself).

#include "documents/KLEditorNotesDocument.h"
#include "platform/KLAtomicFile.h"
#include "platform/KLAutosaveStore.h"
#include "platform/KLBackgroundWriter.h"

#include "KLBenchSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>


namespace {

struct NotesFile {
  QTemporaryDir folder;
  QString path;
  explicit NotesFile(int count) : path(folder.filePath("bench.klnotes")) {
    KLEditorNotesDocument document;
    document.setProgramName("Benchmark reel");
    KLEditorNoteList notes;
    notes.reserve(count);
    const QStringList types = {"VFX", "Sound", "Music", "Graphics", "Title", "Colour"};
    for (int i = 0; i < count; ++i) {
      auto note = std::make_shared<KLEditorNote>();
      const KLTimecode in = document.programStartTC().timecodeByAddingFrames(i * 48);
      note->setPgmInTC(in);
      note->setPgmOutTC(in.timecodeByAddingFrames(24 + i % 100));
      note->setElementType(types[i % types.size()]);
      note->setElementName(QStringLiteral("Shot %1").arg(i));
      note->setTitle(QStringLiteral("Note %1: tighten the cut & check \"sync\"").arg(i));
      note->setSourceName(QStringLiteral("A%1C%2").arg(i % 50, 3, 10, QLatin1Char('0')).arg(i % 200));
      note->setSourceInTC(in.timecodeByAddingFrames(100000));
      notes.append(note);
    }
    document.setEditorNotes(notes);
    document.writeToFile(path, {}, nullptr);
  }
};

void OpenNotes(benchmark::State& state) {
  NotesFile file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto document = std::make_unique<KLEditorNotesDocument>();
    document->readFromFile(file.path, {}, nullptr);
    benchmark::DoNotOptimize(document->editorNotes().size());
    // Closing the document is not part of opening it.
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BareParse(benchmark::State& state) {
  NotesFile file(static_cast<int>(state.range(0)));
  for (auto _ : state) KLBareXmlParse(file.path);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PlistlibOpen(benchmark::State& state) {
  NotesFile file(static_cast<int>(state.range(0)));
  const QString script = QStringLiteral(
      "import plistlib, sys, time\n"
      "start = time.perf_counter()\n"
      "with open(sys.argv[1], 'rb') as f: plistlib.load(f)\n"
      "print(time.perf_counter() - start)\n");
  for (auto _ : state) {
    QProcess python;
    python.start("python3", {"-c", script, file.path});
    python.waitForFinished(-1);
    state.SetIterationTime(python.readAllStandardOutput().trimmed().toDouble());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void SaveNotes(benchmark::State& state) {
  NotesFile file(static_cast<int>(state.range(0)));
  KLEditorNotesDocument document;
  document.readFromFile(file.path, {}, nullptr);
  const QString copy = file.folder.filePath("copy.klnotes");
  for (auto _ : state) document.writeToFile(copy, {}, nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ExportNotes(benchmark::State& state) {
  NotesFile file(static_cast<int>(state.range(0)));
  KLEditorNotesDocument document;
  document.readFromFile(file.path, {}, nullptr);
  KLEditorNotesTextOptions options;
  options.displayFormat = KLTimecode::formatNamed("29.97 DF");
  const QString text = file.folder.filePath("export.txt");
  for (auto _ : state) {
    const QString exported = document.tabDelimitedText(document.notesInAllNotesOrder(), true, options);
    QFile out(text);
    out.open(QIODevice::WriteOnly);
    out.write(exported.toUtf8());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Times what `start` (given the iteration's number) spends on the main
// thread; `wait`, untimed, lets the write it handed on end. whole_ms is the
// time until then.
template <class Start, class Wait>
void timeMainThreadPart(benchmark::State& state, Start&& start, Wait&& wait) {
  double whole = 0;
  int iteration = 0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    start(iteration++);
    state.PauseTiming();
    wait();
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    state.ResumeTiming();
  }
  state.counters["whole_ms"] = whole / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Autosave: what the main thread spends on one copy (taking the values and
// handing them to the store's thread), against writing the same bytes with
// write and fsync; the whole copy on the store's thread is timed too, with
// the wall clock, as "whole".
void AutosaveMainThread(benchmark::State& state) {
  NotesFile file(static_cast<int>(state.range(0)));
  KLEditorNotesDocument document;
  document.readFromFile(file.path, {}, nullptr);
  document.setProgramName("edited");
  KLAutosaveStore store(file.folder.filePath("Autosave"));
  timeMainThreadPart(
      state, [&](int) { store.saveInBackground(document, nullptr, nullptr); }, [&] { store.waitForWrites(); });
}

// Save: what the main thread spends (the values taken, the state named,
// the write handed to the saving thread), as the application's Save does;
// the document is counted saved once the write has ended, outside the time.
void SaveMainThread(benchmark::State& state) {
  NotesFile file(static_cast<int>(state.range(0)));
  KLEditorNotesDocument document;
  document.readFromFile(file.path, {}, nullptr);
  const QString copy = file.folder.filePath("saved.klnotes");
  KLBackgroundWriter saver;
  timeMainThreadPart(
      state,
      [&](int iteration) {
        document.setProgramName(QStringLiteral("edit %1").arg(iteration));
        const KLPlatformDocument::SavedState saved = document.stateForSaving();
        saver.write(document.snapshotForWriting(nullptr), copy,
                    [&document, copy, saved](bool written, const KLError&) {
                      if (written) document.saved(copy, saved);
                    });
      },
      [&] { saver.waitForWrites(); });
}

void WriteAndSync(benchmark::State& state) {
  NotesFile file(static_cast<int>(state.range(0)));
  QFile in(file.path);
  in.open(QIODevice::ReadOnly);
  const QByteArray bytes = in.readAll();
  const QString copy = file.folder.filePath("copy.klnotes");
  for (auto _ : state) {
    KLAtomicFile out(copy);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    out.commit();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

#define SIZES ->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)

BENCHMARK(OpenNotes) SIZES;
BENCHMARK(BareParse) SIZES;
BENCHMARK(PlistlibOpen) SIZES->UseManualTime()->Iterations(3);
BENCHMARK(SaveNotes) SIZES;
BENCHMARK(ExportNotes) SIZES;
BENCHMARK(AutosaveMainThread) SIZES->Iterations(5);
BENCHMARK(SaveMainThread) SIZES->Iterations(5);
BENCHMARK(WriteAndSync) SIZES;

}  // namespace

KL_BENCHMARK_MAIN(KLBenchRatio{"Open a notes document (model) / bare parse", "OpenNotes", "BareParse"},
                  KLBenchRatio{"Autosave, main thread / write and fsync of the same bytes", "AutosaveMainThread",
                               "WriteAndSync", true},
                  KLBenchRatio{"Save, main thread / write and fsync of the same bytes", "SaveMainThread",
                               "WriteAndSync", true})
