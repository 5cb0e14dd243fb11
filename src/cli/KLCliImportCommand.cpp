#include "KLCliImportCommand.h"

#include "KLCliArguments.h"
#include "KLCliProgress.h"
#include "documents/KLDocumentTypes.h"
#include "interchange/KLEditorNotesImporter.h"
#include "interchange/KLSubtitleReader.h"
#include "platform/KLAtomicFile.h"
#include "timecode/KLTimecodeFormatter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

const char* const kUsage =
    "usage: kinoloom-cli import FILE [-o OUT] [--force] [--as KIND]\n"
    "                          [--markers] [--no-generators] [--start TC] [--format NAME]\n"
    "\n"
    "Imports FILE as editor notes and saves the new document to OUT (default:\n"
    "beside FILE, with the extension .klnotes). An existing OUT is kept unless\n"
    "--force is given. Prints the program name, program start and number of notes.\n"
    "The kind of FILE is found from its content; --as KIND says it:\n"
    "\n"
    "  xml   Final Cut Pro XML (xmeml): the sequence's text generators, as the\n"
    "        Import command does\n"
    "  srt   SubRip subtitles, vtt WebVTT subtitles: each cue a note, its times\n"
    "        counted from the program start\n"
    "\n"
    "  --markers         (xml) import the sequence's markers and its clips' markers too\n"
    "  --no-generators   (xml) leave the text generators out (with --markers)\n"
    "  --start TC        (srt, vtt) the program start (default 01:00:00:00)\n"
    "  --format NAME     (srt, vtt) the native format (default \"23.98 NDF\"; see\n"
    "                    'kinoloom-cli tc formats')\n";

enum class ImportKind { FinalCutXml, SubRip, WebVtt };

std::optional<ImportKind> kindNamed(const std::string& name) {
  if (name == "xml") return ImportKind::FinalCutXml;
  if (name == "srt") return ImportKind::SubRip;
  if (name == "vtt") return ImportKind::WebVtt;
  return std::nullopt;
}

// Subtitles by their signature or first cue; anything else is taken for XML,
// whose reader says what it is not.
ImportKind kindOfContent(const QString& path) {
  // Only a regular file is looked into: a pipe or a device could hold the
  // read forever (the XML reader then refuses it).
  if (!QFileInfo(path).isFile()) return ImportKind::FinalCutXml;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return ImportKind::FinalCutXml;
  const QByteArray head = file.read(4096);
  if (KLSubtitleReader::looksLike(head, KLSubtitleReader::WebVtt)) return ImportKind::WebVtt;
  if (KLSubtitleReader::looksLike(head, KLSubtitleReader::SubRip)) return ImportKind::SubRip;
  return ImportKind::FinalCutXml;
}

// The notes of a subtitle file in a new document, or nothing with the
// reason in `error`.
std::shared_ptr<KLEditorNotesDocument> subtitleDocument(const QString& path, ImportKind kind, const KLTimecode& start,
                                                        QStringList& warnings, QString& error) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  if (!info.isFile()) {
    error = QStringLiteral("The file '%1' could not be imported: it is not a regular file.").arg(name);
    return nullptr;
  }
  if (info.size() > KLSubtitleReader::kMaxFileSize) {
    error = QStringLiteral("The file '%1' could not be imported: it is larger than %2 MB.")
                .arg(name)
                .arg(KLSubtitleReader::kMaxFileSize >> 20);
    return nullptr;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("The file '%1' could not be imported: %2").arg(name, file.errorString());
    return nullptr;
  }
  QString reason;
  const std::optional<KLImportedProgram> program = KLSubtitleReader::read(
      file.readAll(), kind == ImportKind::WebVtt ? KLSubtitleReader::WebVtt : KLSubtitleReader::SubRip, start, &reason);
  if (!program) {
    error = QStringLiteral("The file '%1' could not be imported: %2").arg(name, reason);
    return nullptr;
  }
  if (program->notes.isEmpty()) {
    error = QStringLiteral("The file '%1' holds no cues: there are no notes to import.").arg(name);
    return nullptr;
  }
  auto document = std::make_shared<KLEditorNotesDocument>();
  document->setProgramName(info.completeBaseName());
  document->setProgramDescrip(QStringLiteral("Imported from '%1' by Kinoloom").arg(name));
  document->setProgramStartTC(program->start);
  document->setEditorNotes(program->notes);
  warnings = program->warnings;
  return document;
}


}  // namespace

int KLCliImportCommand::run(const std::vector<std::string>& argv) {
  std::string error;
  const auto args = KLCliArguments::parse(argv, {"-o", "--output", "--as", "--start", "--format"},
                                          {"--force", "--markers", "--no-generators"}, error);
  if (!args) {
    std::fprintf(stderr, "kinoloom-cli: import: %s\n", error.c_str());
    return 2;
  }
  if (args->help()) return std::fputs(kUsage, stdout), 0;
  if (args->positionals().size() != 1) {
    std::fprintf(stderr, "kinoloom-cli: import: give one file; run 'kinoloom-cli import --help'\n");
    return 2;
  }
  const QString xml = QString::fromStdString(args->positionals().front());
  ImportKind kind = ImportKind::FinalCutXml;
  if (const auto named = args->value("--as")) {
    const std::optional<ImportKind> chosen = kindNamed(*named);
    if (!chosen) {
      std::fprintf(stderr, "kinoloom-cli: import: unknown kind \"%s\" for --as; give xml, srt or vtt\n", named->c_str());
      return 2;
    }
    kind = *chosen;
  } else {
    kind = kindOfContent(xml);
  }
  const bool subtitles = kind != ImportKind::FinalCutXml;
  for (const char* option : {"--markers", "--no-generators"}) {
    if (subtitles && args->flag(option)) {
      std::fprintf(stderr, "kinoloom-cli: import: %s is for Final Cut Pro XML, not subtitles\n", option);
      return 2;
    }
  }
  for (const char* option : {"--start", "--format"}) {
    if (!subtitles && args->value(option)) {
      std::fprintf(stderr, "kinoloom-cli: import: %s is for subtitles; an XML sequence has its own\n", option);
      return 2;
    }
  }
  // Subtitles carry no timecode: the program start and format are given,
  // or a new document's.
  KLTimecode start = KLEditorNotesDocument().programStartTC();
  if (const auto name = args->value("--format")) {
    const auto format = KLTimecode::formatNamed(*name);
    if (!format) {
      std::fprintf(stderr, "kinoloom-cli: import: unknown format \"%s\" for --format; run 'kinoloom-cli tc formats'\n",
                   name->c_str());
      return 2;
    }
    start = start.withDigitsInFormat(format->format());
  }
  if (const auto text = args->value("--start")) {
    // Read as a typed timecode field reads it: a skipped drop-frame label
    // moves up to the next frame.
    KLTimecodeFormatter field;
    field.setReferenceFormatTC(start);
    field.setAllowsNullTC(false);
    const QString typed = QString::fromStdString(*text);
    const KLTimecodeParse parse = field.parseTimecode(typed);
    if (!parse.ok || !parse.value) {
      std::fprintf(stderr, "kinoloom-cli: import: --start \"%s\" is not a %s timecode: %s\n", text->c_str(),
                   start.formatName().c_str(), parse.error.toUtf8().constData());
      return 2;
    }
    start = *parse.value;
  }
  KLImportOptions options;
  options.markers = args->flag("--markers");
  options.textGenerators = !args->flag("--no-generators");
  if (!options.textGenerators && !options.markers) {
    std::fprintf(stderr, "kinoloom-cli: import: --no-generators leaves nothing to import without --markers\n");
    return 2;
  }
  std::optional<std::string> output = args->value("-o");
  if (!output) output = args->value("--output");
  const QFileInfo source(xml);
  const QString out = output ? QString::fromStdString(*output)
                             : source.dir().filePath(source.completeBaseName() + "." + KLDocumentTypes::kEditorNotesExtension);
  const bool force = args->flag("--force");
  if (QFileInfo(out).exists() && QFileInfo(out).canonicalFilePath() == source.canonicalFilePath()) {
    std::fprintf(stderr, "kinoloom-cli: import: the output %s is the file imported; give another file\n", out.toUtf8().constData());
    return 2;
  }
  // Said early, before a long import; the save checks again in the same step
  // as it creates the file, so a file made meanwhile is not replaced either.
  if (QFileInfo::exists(out) && !force) {
    std::fprintf(stderr, "kinoloom-cli: %s exists; give --force to replace it\n", out.toUtf8().constData());
    return 1;
  }

  const auto save = [&](KLEditorNotesDocument& document, const QStringList& warnings) {
    for (const QString& warning : warnings) std::fprintf(stderr, "kinoloom-cli: warning: %s\n", warning.toUtf8().constData());
    KLError saveError;
    if (!document.saveToFile(out, &saveError, force ? KLAtomicFile::Mode::Replace : KLAtomicFile::Mode::CreateNew)) {
      if (!force && QFileInfo::exists(out))
        std::fprintf(stderr, "kinoloom-cli: %s exists; give --force to replace it\n", out.toUtf8().constData());
      else
        std::fprintf(stderr, "kinoloom-cli: %s\n", saveError.description.toUtf8().constData());
      return 1;
    }
    std::printf("program name: %s\nprogram start: %s\nnotes: %lld\nsaved: %s\n", document.programName().toUtf8().constData(),
                document.programStartTC().description().c_str(), static_cast<long long>(document.editorNotes().size()),
                out.toUtf8().constData());
    return 0;
  };
  if (subtitles) {
    QStringList warnings;
    QString reason;
    const std::shared_ptr<KLEditorNotesDocument> document = subtitleDocument(xml, kind, start, warnings, reason);
    if (!document) {
      std::fprintf(stderr, "kinoloom-cli: %s\n", reason.toUtf8().constData());
      return 1;
    }
    return save(*document, warnings);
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
    status = save(*document, importer.warnings());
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
