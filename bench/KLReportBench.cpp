// Printed reports of 1,000 to 100,000 notes written as PDF, against the
// tab-delimited export of the same notes measured in the same run; and one
// note whose description grows from 10 KB to 1 MB, against the EDL of it.
// The time per note should stay flat as the notes grow (the layout is linear
// in rows and in text). Runs on Qt's offscreen platform.

#include "interchange/KLEdlWriter.h"
#include "documents/KLEditorNotesDocument.h"
#include "report/KLReportPrinter.h"
#include "platform/KLUserDefaults.h"

#include "KLBenchSupport.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds the notes that every benchmark below works on. They start 48 frames apart and last 24 to
// 123 frames, so neighbours can overlap: note 30 runs from frame 1440 to 1494 after the programme
// start, while note 31 begins at 1488. Nothing is random, so runs given the same count get the
// same notes.
std::unique_ptr<KLEditorNotesDocument> notesDocument(int count, int descriptionLength = 0) {
  auto document = std::make_unique<KLEditorNotesDocument>();
  document->setProgramName("Benchmark reel");
  KLEditorNoteList notes;
  notes.reserve(count);
  const QStringList types = {"VFX", "Sound", "Music", "Graphics", "Title", "Colour"};
  for (int i = 0; i < count; ++i) {
    auto note = std::make_shared<KLEditorNote>();
    const KLTimecode in = document->programStartTC().timecodeByAddingFrames(i * 48);
    note->setPgmInTC(in);
    note->setPgmOutTC(in.timecodeByAddingFrames(24 + i % 100));
    note->setElementType(types[i % types.size()]);
    note->setElementName(QStringLiteral("Shot %1").arg(i));
    QString title = QStringLiteral("Note %1: tighten the cut & check \"sync\"").arg(i);
    if (i % 7 == 0) title += QStringLiteral(", then the second line of a longer note\nthat breaks");
    while (title.size() < descriptionLength) title += QStringLiteral(" lorem ipsum dolor sit amet");
    // Padding goes on 27 ASCII characters at a time until descriptionLength is reached, so a long
    // title can end up to 26 characters past it. With the default of 0 nothing is added.
    note->setTitle(title);
    // Note 57, for example, gets A007C57; the names repeat after 200 notes.
    note->setSourceName(QStringLiteral("A%1C%2").arg(i % 50, 3, 10, QLatin1Char('0')).arg(i % 200));
    note->setSourceInTC(in.timecodeByAddingFrames(100000));
    notes.append(note);
  }
  document->setEditorNotes(notes);
  return document;
}

void ReportPdf(benchmark::State& state) {
  const auto document = notesDocument(static_cast<int>(state.range(0)));
  // Built once, ahead of the loop, so that the time measured is that of writePdf alone.
  const KLReport report = document->report(document->notesInAllNotesOrder(), {}, QDateTime::currentDateTime());
  QTemporaryDir folder;
  for (auto _ : state) KLReportPrinter::writePdf(report, folder.filePath("report.pdf"), nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void TabDelimitedText(benchmark::State& state) {
  const auto document = notesDocument(static_cast<int>(state.range(0)));
  // Putting the notes in order is inside the timed expression here, whereas ReportPdf does it
  // beforehand.
  for (auto _ : state) benchmark::DoNotOptimize(document->tabDelimitedText(document->notesInAllNotesOrder(), true, {}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ReportPdfOfALongNote(benchmark::State& state) {
  // The only note has index 0, a multiple of 7, so its title holds the line break as well as the
  // padding.
  const auto document = notesDocument(1, static_cast<int>(state.range(0)));
  const KLReport report = document->report(document->notesInAllNotesOrder(), {}, QDateTime::currentDateTime());
  QTemporaryDir folder;
  for (auto _ : state) KLReportPrinter::writePdf(report, folder.filePath("report.pdf"), nullptr);
  // The rate counts the description length asked for, not the size of the PDF written.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void EdlOfALongNote(benchmark::State& state) {
  const auto document = notesDocument(1, static_cast<int>(state.range(0)));
  const KLNotesExportInput input = KLNotesExport::inputFor(*document, document->notesInAllNotesOrder());
  for (auto _ : state) benchmark::DoNotOptimize(KLEdlWriter::write(input).data.size());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void EdlOfManyNotes(benchmark::State& state) {
  const auto document = notesDocument(static_cast<int>(state.range(0)));
  const KLNotesExportInput input = KLNotesExport::inputFor(*document, document->notesInAllNotesOrder());
  for (auto _ : state) benchmark::DoNotOptimize(KLEdlWriter::write(input).data.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Both macros begin with an arrow because they continue the registration that BENCHMARK returns;
// they work only directly after it.
#define NOTES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
#define TEXT ->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)

// One pass per size, instead of letting the library repeat the write until it has run long enough.
BENCHMARK(ReportPdf) NOTES->Iterations(1);
BENCHMARK(TabDelimitedText) NOTES;
BENCHMARK(EdlOfManyNotes) NOTES;
BENCHMARK(ReportPdfOfALongNote) TEXT->Iterations(1);
BENCHMARK(EdlOfALongNote) TEXT;

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is constructed, so this has to come
  // first. A platform already named in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  KLUserDefaults::useTemporaryStorage();
  // The last two strings of each ratio are names of functions registered above, so renaming a
  // benchmark means changing it here too.
  KLRunBenchmarks(&argc, argv,
                  {KLBenchRatio{"PDF report / tab-delimited text of the same notes", "ReportPdf", "TabDelimitedText"},
                   KLBenchRatio{"EDL / tab-delimited text of the same notes", "EdlOfManyNotes", "TabDelimitedText"},
                   KLBenchRatio{"PDF report / EDL of one long note", "ReportPdfOfALongNote", "EdlOfALongNote"}});
  return 0;
}
