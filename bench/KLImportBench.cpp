// Importing xmeml sequences of 10,000 and 100,000 text generators (about 10
// and 100 MB, the generators among clip items with nested effects), against
// a bare parse of the same file by libxml2 with handlers that do nothing, in
// the same run. The import counts the file's lines, parses on its thread and
// fills the document; closing the document is not counted. The peak resident
// memory is reported next to the file size.

#include "documents/KLDocumentTypes.h"
#include "interchange/KLEditorNotesImporter.h"

#include "KLBenchSupport.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>


namespace {

struct XmemlFile {
  QTemporaryDir folder;
  QString path;
  qint64 size = 0;

  explicit XmemlFile(int generators) : path(folder.filePath("sequence.xml")) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray out;
    out.reserve(1 << 20);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n<sequence id=\"s\">\n"
           "\t<name>Benchmark</name>\n\t<timecode>\n\t\t<rate><ntsc>TRUE</ntsc><timebase>24</timebase></rate>\n"
           "\t\t<frame>86400</frame>\n\t\t<displayformat>NDF</displayformat>\n\t</timecode>\n\t<media><video><track>\n";
    for (int i = 0; i < generators; ++i) {
      const QByteArray n = QByteArray::number(i);
      out += "\t\t<clipitem id=\"clip" + n + "\">\n\t\t\t<name>A001C" + n + "</name>\n\t\t\t<start>" + QByteArray::number(i * 48) +
             "</start>\n\t\t\t<end>" + QByteArray::number(i * 48 + 24) +
             "</end>\n\t\t\t<file id=\"f\"><pathurl>file://localhost/media/A001C" + n +
             ".mov</pathurl><rate><timebase>24</timebase><ntsc>TRUE</ntsc></rate></file>\n"
             "\t\t\t<filter><effect><name>Color Correction</name><parameter><parameterid>gain</parameterid>"
             "<value>1.0</value></parameter><parameter><parameterid>gamma</parameterid><value>0.9</value></parameter>"
             "</effect></filter>\n\t\t</clipitem>\n";
      out += "\t\t<generatoritem id=\"gen" + n + "\">\n\t\t\t<name>Outline Text</name>\n\t\t\t<start>" +
             QByteArray::number(i * 48) + "</start>\n\t\t\t<end>" + QByteArray::number(i * 48 + 40) +
             "</end>\n\t\t\t<effect>\n\t\t\t\t<name>Outline Text</name>\n\t\t\t\t<effectid>Outline Text</effectid>\n"
             "\t\t\t\t<parameter><parameterid>str</parameterid><name>Text</name><value>Subtitle " + n +
             ": the quick brown fox&#13;jumps over the lazy dog</value></parameter>\n"
             "\t\t\t\t<parameter><parameterid>font</parameterid><value>Helvetica</value></parameter>\n"
             "\t\t\t\t<parameter><parameterid>fontsize</parameterid><value>36</value></parameter>\n"
             "\t\t\t\t<parameter><parameterid>fontcolor</parameterid><value><alpha>255</alpha><red>255</red>"
             "<green>255</green><blue>255</blue></value></parameter>\n"
             "\t\t\t</effect>\n\t\t</generatoritem>\n";
      if (out.size() > (1 << 20)) {
        file.write(out);
        size += out.size();
        out.resize(0);
      }
    }
    out += "\t</track></video></media>\n</sequence>\n</xmeml>\n";
    file.write(out);
    size += out.size();
  }
};

long peakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

void Import(benchmark::State& state) {
  XmemlFile file(static_cast<int>(state.range(0)));
  KLDocumentController documents;
  KLDocumentTypes::registerWith(documents);
  for (auto _ : state) {
    KLEditorNotesImporter importer(documents);
    QEventLoop loop;
    std::shared_ptr<KLEditorNotesDocument> document;
    QObject::connect(&importer, &KLEditorNotesImporter::finished, [&](const std::shared_ptr<KLEditorNotesDocument>& d) {
      document = d;
      loop.quit();
    });
    QObject::connect(&importer, &KLEditorNotesImporter::failed, [&](const QString&) { loop.quit(); });
    importer.startImport(file.path);
    loop.exec();
    benchmark::DoNotOptimize(document->editorNotes().size());
    state.PauseTiming();
    documents.removeDocument(document.get());
    document.reset();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = static_cast<double>(file.size) / 1e6;
  state.counters["peak_RSS_MB"] = static_cast<double>(peakResidentMegabytes());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BareParse(benchmark::State& state) {
  XmemlFile file(static_cast<int>(state.range(0)));
  for (auto _ : state) KLBareXmlParse(file.path);
  state.counters["file_MB"] = static_cast<double>(file.size) / 1e6;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(Import)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

KL_BENCHMARK_MAIN(KLBenchRatio{"Import text generators / bare parse of the XML", "Import", "BareParse", true})
