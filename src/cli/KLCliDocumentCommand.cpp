#include "KLCliDocumentCommand.h"

#include "KLCliArguments.h"
#include "KLCliLineStream.h"
#include "KLCliProgress.h"
#include "documents/KLDocumentTypes.h"
#include "documents/KLEditorNotesDocument.h"
#include "documents/KLSceneTimingsDocument.h"
#include "interchange/KLNotesExport.h"
#include "report/KLReportPrinter.h"
#include "platform/KLAtomicFile.h"
#include "platform/KLDocumentController.h"
#include "timecode/KLTimecodeConverter.h"

#include <QDateTime>

#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr int kUsageError = 2;

const char* const kInfoUsage =
    "usage: kinoloom-cli info FILE\n"
    "\n"
    "Prints what FILE (.klnotes or .klscenes) holds, one \"key: value\" per line:\n"
    "its kind, program name, description, program start and format (editor\n"
    "notes), and the number of notes or scenes. Line breaks in texts print as \\n.\n";

const char* const kExportUsage =
    "usage: kinoloom-cli export FILE [--as FORMAT] [-o OUT] [--plain] [--display NAME]\n"
    "                            [--out-is-last-frame] [--duration-in-frames]\n"
    "                            [--marker-comments]\n"
    "\n"
    "Writes every row of FILE, by default as tab-delimited text, as the Export\n"
    "command does: a header line, then one line per note or scene in the order of\n"
    "the window's list of all rows, UTF-8, each line ending with a line feed.\n"
    "\n"
    "  --as FORMAT            text (the default); for editor notes also:\n"
    "                           edl      CMX 3600 EDL, the notes as locator comments\n"
    "                                    (--marker-comments: one event per note with\n"
    "                                    \"|C:colour |M:name |D:frames\" comments)\n"
    "                           xml      Final Cut Pro 7 XML, the notes as sequence markers\n"
    "                           fcpxml   Final Cut Pro X XML, the notes as markers\n"
    "                           otio     OpenTimelineIO JSON, the notes as timeline markers\n"
    "                           markers  tab-separated marker list (name, timecode,\n"
    "                                    track, colour, description, frames)\n"
    "                           srt      SubRip subtitles, times from the program start\n"
    "                           vtt      WebVTT subtitles, times from the program start\n"
    "                         and for both kinds: pdf, the printed report (needs -o;\n"
    "                         a progress bar on a terminal)\n"
    "                         What a format cannot express is an error that names\n"
    "                         the note; what it writes otherwise is a warning.\n"
    "  -o OUT                 write to OUT (replaced only once complete) instead of\n"
    "                         standard output\n"
    "  --plain                cells as they are, without spreadsheet quoting\n"
    "  --display NAME         editor notes: program timecodes in display format NAME,\n"
    "                         one of those offered for the document's native format\n"
    "                         ('kinoloom-cli tc formats --native FORMAT' lists them)\n"
    "  --out-is-last-frame    editor notes: out points as the last frame of a note\n"
    "  --duration-in-frames   editor notes: durations as frame counts\n";

int usageError(const std::string& message) {
  std::fprintf(stderr, "kinoloom-cli: %s\n", message.c_str());
  return kUsageError;
}

// Opens FILE, or prints the document's error and gives nothing.
std::shared_ptr<KLPlatformDocument> open(const std::string& file) {
  KLDocumentController controller;
  KLDocumentTypes::registerWith(controller);
  KLError error;
  const QString path = QString::fromStdString(file);
  std::shared_ptr<KLPlatformDocument> document = controller.openDocumentWithContentsOfFile(path, &error);
  if (!document) {
    std::fprintf(stderr, "kinoloom-cli: %s\n", error.description.toUtf8().constData());
    return document;
  }
  for (const QString& warning : document->readWarnings())
    std::fprintf(stderr, "kinoloom-cli: warning: %s: %s\n", file.c_str(), warning.toUtf8().constData());
  return document;
}

std::string oneLine(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
      .replace(QLatin1Char('\r'), QLatin1String("\\r"))
      .replace(QLatin1Char('\n'), QLatin1String("\\n"));
  return escaped.toStdString();
}

// True when both paths name one existing file (links and "./" included).
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Writes the bytes to OUT, replaced only once complete, or to standard output.
int writeOutput(const std::optional<std::string>& out, const QByteArray& data) {
  if (!out) return KLCliLineWriter::write(stdout, data.constData(), static_cast<std::size_t>(data.size())) ? 0 : 1;
  KLAtomicFile file(QString::fromStdString(*out));
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
    std::fprintf(stderr, "kinoloom-cli: %s: %s\n", out->c_str(), file.errorString().toUtf8().constData());
    return 1;
  }
  return 0;
}

void line(const char* key, const std::string& value) { std::printf("%s: %s\n", key, value.c_str()); }

}  // namespace

int KLCliDocumentCommand::info(const std::vector<std::string>& argv) {
  std::string error;
  const auto args = KLCliArguments::parse(argv, {}, {}, error);
  if (!args) return usageError("info: " + error);
  if (args->help()) return std::fputs(kInfoUsage, stdout), 0;
  if (args->positionals().size() != 1) return usageError("info: give one FILE; run 'kinoloom-cli info --help'");
  const auto document = open(args->positionals().front());
  if (!document) return 1;
  const auto& base = static_cast<const KLDocument&>(*document);
  if (const auto* notes = dynamic_cast<const KLEditorNotesDocument*>(document.get())) {
    line("kind", "editor notes");
    line("program name", oneLine(base.programName()));
    line("description", oneLine(base.programDescrip()));
    line("program start", notes->programStartTC().stringValue());
    line("format", notes->programStartTC().formatName());
    line("notes", std::to_string(notes->editorNotes().size()));
  } else if (const auto* scenes = dynamic_cast<const KLSceneTimingsDocument*>(document.get())) {
    line("kind", "scene timings");
    line("program name", oneLine(base.programName()));
    line("description", oneLine(base.programDescrip()));
    line("scenes", std::to_string(scenes->sceneTimings().size()));
  }
  return 0;
}

bool KLCliDocumentCommand::wantsPdf(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--as" && QString::fromStdString(args[i + 1]).compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

int KLCliDocumentCommand::exportPdf(const KLPlatformDocument& document, const KLCliArguments& args,
                                    const std::optional<std::string>& out) {
  if (!out) return usageError("export: --as pdf writes a file; give it with -o OUT");
  if (args.value("--display") || args.flag("--plain"))
    return usageError("export: --display and --plain are for text; a report shows the native format");
  const QDateTime now = QDateTime::currentDateTime();
  KLReport report;
  if (const auto* notes = dynamic_cast<const KLEditorNotesDocument*>(&document)) {
    KLEditorNotesTextOptions options;
    options.outIsLastFrame = args.flag("--out-is-last-frame");
    options.durationInFrames = args.flag("--duration-in-frames");
    report = notes->report(notes->notesInAllNotesOrder(), options, now);
  } else if (const auto* scenes = dynamic_cast<const KLSceneTimingsDocument*>(&document)) {
    if (args.flag("--out-is-last-frame") || args.flag("--duration-in-frames"))
      return usageError("export: the out point and duration options are for editor notes");
    report = scenes->report(scenes->scenesInAllScenesOrder(), now);
  }
  KLError error;
  KLCliProgress bar;
  const auto progress = [&bar](qsizetype done, qsizetype all) {
    bar.draw(done, all);
    return true;
  };
  const bool written = KLReportPrinter::writePdf(report, QString::fromStdString(*out), &error,
                                                 bar.shown() ? KLReportPrinter::Progress(progress) : KLReportPrinter::Progress());
  bar.end();
  if (!written) {
    std::fprintf(stderr, "kinoloom-cli: %s\n", error.description.toUtf8().constData());
    return 1;
  }
  return 0;
}

int KLCliDocumentCommand::exportText(const std::vector<std::string>& argv) {
  std::string error;
  const auto args = KLCliArguments::parse(argv, {"-o", "--output", "--display", "--as"},
                                          {"--plain", "--out-is-last-frame", "--duration-in-frames", "--marker-comments"},
                                          error);
  if (!args) return usageError("export: " + error);
  if (args->help()) return std::fputs(kExportUsage, stdout), 0;
  if (args->positionals().size() != 1) return usageError("export: give one FILE; run 'kinoloom-cli export --help'");
  std::optional<std::string> out = args->value("-o");
  if (!out) out = args->value("--output");
  if (out && sameFile(args->positionals().front(), *out))
    return usageError("export: the output " + *out + " is the document itself; give another file");
  const auto document = open(args->positionals().front());
  if (!document) return 1;
  std::optional<KLNotesExportFormat> format;
  const std::string as = QString::fromStdString(args->value("--as").value_or("text")).toLower().toStdString();
  if (as == "pdf") return exportPdf(*document, *args, out);
  if (as != "text") {
    format = KLNotesExport::formatNamed(QString::fromStdString(as));
    if (!format || *format == KLNotesExportFormat::MarkerEdl)
      return usageError("export: --as \"" + as +
                        "\" is not a format; give text, edl, xml, fcpxml, otio, markers, srt, vtt or pdf");
  }
  if (args->flag("--marker-comments")) {
    if (format != KLNotesExportFormat::Edl) return usageError("export: --marker-comments is for --as edl");
    format = KLNotesExportFormat::MarkerEdl;
  }
  const bool excel = !args->flag("--plain");
  const bool notesOptions = args->value("--display") || args->flag("--out-is-last-frame") || args->flag("--duration-in-frames");

  if (format) {
    const auto* notes = dynamic_cast<const KLEditorNotesDocument*>(document.get());
    if (!notes) return usageError("export: --as " + KLNotesExport::formatName(*format).toStdString() + " is for editor notes");
    if (notesOptions || args->flag("--plain"))
      return usageError("export: --plain, --display and the out point and duration options are for text");
    const KLNotesExportResult result = KLNotesExport::write(*format, KLNotesExport::inputFor(*notes, notes->notesInAllNotesOrder()));
    for (const QString& warning : result.warnings)
      std::fprintf(stderr, "kinoloom-cli: warning: %s\n", warning.toUtf8().constData());
    if (!result.ok()) {
      std::fprintf(stderr, "kinoloom-cli: export: %s\n", result.error.toUtf8().constData());
      return 1;
    }
    return writeOutput(out, result.data);
  }

  QString text;
  if (const auto* notes = dynamic_cast<const KLEditorNotesDocument*>(document.get())) {
    KLEditorNotesTextOptions options;
    options.outIsLastFrame = args->flag("--out-is-last-frame");
    options.durationInFrames = args->flag("--duration-in-frames");
    if (const auto display = args->value("--display")) {
      std::string offered;
      for (const KLDisplayFormatChoice& choice : KLTimecodeConverter::displayFormatChoicesForNativeTC(notes->programStartTC())) {
        const std::string name = choice.format.formatName();
        if (name == *display) options.displayFormat = choice.format;
        offered += (offered.empty() ? "\"" : ", \"") + name + "\"";
      }
      if (!options.displayFormat)
        return usageError("export: --display \"" + *display + "\" is not offered for " +
                          notes->programStartTC().formatName() + "; offered: " + offered);
    }
    text = notes->tabDelimitedText(notes->notesInAllNotesOrder(), excel, options);
  } else {
    if (notesOptions) return usageError("export: --display and the out point and duration options are for editor notes");
    if (const auto* scenes = dynamic_cast<const KLSceneTimingsDocument*>(document.get()))
      text = scenes->tabDelimitedText(scenes->scenesInAllScenesOrder(), excel);
  }

  return writeOutput(out, text.toUtf8());
}
