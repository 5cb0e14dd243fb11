// kinoloom-cli: Kinoloom's model layer for scripts and pipelines.

#include "KLCliDocumentCommand.h"
#include "KLCliImportCommand.h"
#include "KLCliTimecodeCommand.h"
#include "KLCliLineStream.h"
#include "platform/KLAtomicFile.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <QString>

#include <cerrno>
#include <memory>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: kinoloom-cli COMMAND [ARGS...]\n"
    "\n"
    "Kinoloom's documents and timecode arithmetic from the command line.\n"
    "\n"
    "commands:\n"
    "  tc      print, read and convert timecodes; list the formats\n"
    "  info    what a document holds\n"
    "  export  a document's rows as tab-delimited text, an EDL, markers,\n"
    "          subtitles or a PDF report\n"
    "  import  notes from other tools (Final Cut Pro XML and X XML, OpenTimelineIO,\n"
    "          EDLs, marker lists, subtitles) as a new editor-notes document\n"
    "\n"
    "Run 'kinoloom-cli COMMAND --help' for a command's options;\n"
    "'kinoloom-cli --version' prints the version.\n";

int dispatch(const std::string& command, const std::vector<std::string>& rest) {
  if (command == "-h" || command == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("kinoloom-cli %s\n", KINOLOOM_VERSION);
    return 0;
  }
  if (command == "tc") return KLCliTimecodeCommand::run(rest);
  if (command == "info") return KLCliDocumentCommand::info(rest);
  if (command == "export") return KLCliDocumentCommand::exportText(rest);
  if (command == "import") return KLCliImportCommand::run(rest);
  std::fprintf(stderr, "kinoloom-cli: unknown command \"%s\"; run 'kinoloom-cli --help'\n", command.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit (ulimit -f) a write fails and says so, instead
  // of the signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A PDF is laid out with fonts, which need a GUI application object; it
  // draws on no screen.
  const bool pdf = args.size() > 1 && args.front() == "export" &&
                   KLCliDocumentCommand::wantsPdf(std::vector<std::string>(args.begin() + 1, args.end()));
  if (pdf && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::unique_ptr<QCoreApplication> application =
      pdf ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  // Diagnostics reach standard error as bare lines.
  qSetMessagePattern(QStringLiteral("%{message}"));

  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const int status = dispatch(args.front(), std::vector<std::string>(args.begin() + 1, args.end()));
  // Output that did not reach its destination (a full disk, a closed pipe)
  // is a failure, whatever the command thought.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int code = KLCliLineWriter::lastError() ? KLCliLineWriter::lastError() : errno;
    std::fprintf(stderr, "kinoloom-cli: the output could not be written: %s\n",
                 (code ? KLAtomicFile::describeError(code) : QStringLiteral("write error")).toUtf8().constData());
    return status == 0 ? 1 : status;
  }
  return status;
}
