// Reading other tools' notes: a marker table of real notes (29.97 DF, a
// description of real length, a handful of colours), the same table with a
// distinct colour on every row (colours gathered in a set, not a list), and
// an EDL padded with blank lines, each against a baseline measured in the
// same run: decoding the same bytes and splitting them into lines, which
// every text reader does at the least.

#include "interchange/KLNotesImport.h"

#include "KLBenchSupport.h"

#include <QStringDecoder>

#include <benchmark/benchmark.h>

namespace {

const KLTimecode kStart = KLTimecode::timecodeWithHour(1, 0, 0, 0, KLTimecodeFormat{30, true, true});

QByteArray markerTable(int rows, bool distinctColours) {
  static const char* const colours[] = {"Red", "Green", "Blue", "Cyan", "Yellow"};
  QByteArray out = "Marker Name,Description,In,Out,Color\r\n";
  for (int i = 0; i < rows; ++i) {
    const KLTimecode in = kStart.timecodeByAddingFrames(i * 10);
    const QByteArray colour = distinctColours ? "Colour " + QByteArray::number(i) : QByteArray(colours[i % 5]);
    out += "VFX " + QByteArray::number(i) +
           ",\"Replace the sky in shot " + QByteArray::number(i) +
           ", warmer grade; check the boom in the top left corner, and the \"\"ghost\"\" reflection\"," +
           QByteArray::fromStdString(in.stringValue()) + "," +
           QByteArray::fromStdString(in.timecodeByAddingFrames(8).stringValue()) + "," + colour + "\r\n";
  }
  return out;
}

QByteArray blankEdl(int events) {
  QByteArray out = "TITLE: Reel 1\r\nFCM: DROP FRAME\r\n";
  for (int i = 0; i < events; ++i) {
    const QByteArray in = QByteArray::fromStdString(kStart.timecodeByAddingFrames(i * 10).stringValue());
    const QByteArray end = QByteArray::fromStdString(kStart.timecodeByAddingFrames(i * 10 + 10).stringValue());
    out += QByteArray::number(i % 1000).rightJustified(3, '0') + "  A001C00" + QByteArray::number(i % 10) +
           "  V  C  " + in + " " + end + " " + in + " " + end + "\r\n* LOC: " + in + " RED Fix the sky\r\n" +
           QByteArray(200, '\n');
  }
  return out;
}

QByteArray bytesFor(int kind, int size) {
  return kind == 0 ? markerTable(size, false) : kind == 1 ? markerTable(size, true) : blankEdl(size);
}

void Read(benchmark::State& state) {
  const int kind = int(state.range(0));
  const QByteArray data = bytesFor(kind, int(state.range(1)));
  const KLNotesImportFormat format = kind == 2 ? KLNotesImportFormat::Edl : KLNotesImportFormat::MarkerTable;
  for (auto _ : state) {
    QString error;
    const auto program = KLNotesImport::read(format, data, kStart, &error);
    if (!program) state.SkipWithError(error.toStdString().c_str());
    benchmark::DoNotOptimize(program);
  }
  state.counters["file_MB"] = double(data.size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

void DecodeAndSplit(benchmark::State& state) {
  const QByteArray data = bytesFor(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    benchmark::DoNotOptimize(text.split(QLatin1Char('\n')));
  }
  state.counters["file_MB"] = double(data.size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

// Arguments: the kind (0 a marker table, 1 one with distinct colours, 2 a
// blank-line-heavy EDL) and the rows or events.
void sizes(benchmark::internal::Benchmark* b) {
  for (int kind : {0, 1, 2})
    for (int rows : {10000, 100000}) b->Args({kind, rows});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Read)->Apply(sizes);
BENCHMARK(DecodeAndSplit)->Apply(sizes);

}  // namespace

KL_BENCHMARK_MAIN(KLBenchRatio{"Read notes (table, distinct colours, blank EDL) / decode and split", "Read",
                               "DecodeAndSplit"})
