#include "KLCliImportCommand.h"

#include "KLCliArguments.h"
#include "KLCliProgress.h"
#include "documents/KLDocumentTypes.h"
#include "interchange/KLEditorNotesImporter.h"
#include "platform/KLAtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

const char* const kUsage =
    "usage: kinoloom-cli import XML [-o OUT] [--force] [--markers] [--no-generators]\n"
    "\n"
    "Imports the text generators of a Final Cut Pro XML (xmeml) sequence as editor\n"
    "notes, as the Import command does, and saves the new document to OUT (default:\n"
    "beside XML, with the extension .klnotes). An existing OUT is kept unless\n"
    "--force is given. Prints the program name, program start and number of notes.\n"
    "\n"
    "  --markers         import the sequence's markers and its clips' markers too\n"
    "  --no-generators   leave the text generators out (with --markers)\n";


}  // namespace

int KLCliImportCommand::run(const std::vector<std::string>& argv) {
  std::string error;
  const auto args = KLCliArguments::parse(argv, {"-o", "--output"}, {"--force", "--markers", "--no-generators"}, error);
  if (!args) {
    std::fprintf(stderr, "kinoloom-cli: import: %s\n", error.c_str());
    return 2;
  }
  if (args->help()) return std::fputs(kUsage, stdout), 0;
  if (args->positionals().size() != 1) {
    std::fprintf(stderr, "kinoloom-cli: import: give one XML file; run 'kinoloom-cli import --help'\n");
    return 2;
  }
  KLImportOptions options;
  options.markers = args->flag("--markers");
  options.textGenerators = !args->flag("--no-generators");
  if (!options.textGenerators && !options.markers) {
    std::fprintf(stderr, "kinoloom-cli: import: --no-generators leaves nothing to import without --markers\n");
    return 2;
  }
  const QString xml = QString::fromStdString(args->positionals().front());
  std::optional<std::string> output = args->value("-o");
  if (!output) output = args->value("--output");
  const QFileInfo source(xml);
  const QString out = output ? QString::fromStdString(*output)
                             : source.dir().filePath(source.completeBaseName() + "." + KLDocumentTypes::kEditorNotesExtension);
  const bool force = args->flag("--force");
  if (QFileInfo(out).exists() && QFileInfo(out).canonicalFilePath() == source.canonicalFilePath()) {
    std::fprintf(stderr, "kinoloom-cli: import: the output %s is the XML itself; give another file\n", out.toUtf8().constData());
    return 2;
  }
  // Said early, before a long import; the save checks again in the same step
  // as it creates the file, so a file made meanwhile is not replaced either.
  if (QFileInfo::exists(out) && !force) {
    std::fprintf(stderr, "kinoloom-cli: %s exists; give --force to replace it\n", out.toUtf8().constData());
    return 1;
  }

  KLDocumentController documents;
  KLDocumentTypes::registerWith(documents);
  KLEditorNotesImporter importer(documents);
  // As in the application: a sequence without text generators makes no file.
  importer.setRefusesEmptyImports(true);
  importer.setImportOptions(options);
  int status = 1;
  KLCliProgress bar;
  QTimer progress;
  if (bar.shown()) {
    QObject::connect(&progress, &QTimer::timeout, [&] { bar.draw(importer.currentLine(), importer.totalLines()); });
    progress.start(100);
  }
  const auto endProgress = [&] {
    progress.stop();
    bar.end();
  };
  QObject::connect(&importer, &KLEditorNotesImporter::finished, [&](const std::shared_ptr<KLEditorNotesDocument>& document) {
    endProgress();
    for (const QString& warning : importer.warnings())
      std::fprintf(stderr, "kinoloom-cli: warning: %s\n", warning.toUtf8().constData());
    KLError saveError;
    if (!document->saveToFile(out, &saveError, force ? KLAtomicFile::Mode::Replace : KLAtomicFile::Mode::CreateNew)) {
      if (!force && QFileInfo::exists(out))
        std::fprintf(stderr, "kinoloom-cli: %s exists; give --force to replace it\n", out.toUtf8().constData());
      else
        std::fprintf(stderr, "kinoloom-cli: %s\n", saveError.description.toUtf8().constData());
    } else {
      std::printf("program name: %s\nprogram start: %s\nnotes: %lld\nsaved: %s\n", document->programName().toUtf8().constData(),
                  document->programStartTC().description().c_str(), static_cast<long long>(document->editorNotes().size()),
                  out.toUtf8().constData());
      status = 0;
    }
    QCoreApplication::exit();
  });
  QObject::connect(&importer, &KLEditorNotesImporter::failed, [&](const QString& message) {
    endProgress();
    std::fprintf(stderr, "kinoloom-cli: %s\n", message.toUtf8().constData());
    QCoreApplication::exit();
  });
  if (!importer.startImport(xml)) return 1;
  QCoreApplication::exec();
  return status;
}
