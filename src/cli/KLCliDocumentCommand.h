#pragma once

// "kinoloom-cli info" and "kinoloom-cli export": a document's summary and its
// tab-delimited text, for scripts.
//
//   info FILE       kind, program name, description, program start and format
//                   (editor notes), number of notes or scenes; "key: value"
//                   lines
//   export FILE [--as FORMAT] [-o OUT] [--plain] [--display NAME]
//               [--out-is-last-frame] [--duration-in-frames]
//                   every row as the Export command writes it (Excel quoting
//                   unless --plain), to OUT (replaced only once complete) or
//                   standard output; with --as, editor notes as an EDL, Final
//                   Cut Pro XML markers or subtitles (edl, xml, srt, vtt), or
//                   either kind as the printed report (pdf, to OUT only: it
//                   needs the GUI application object main() makes for it)
//
// An unreadable file exits with status 1 and the document's error message;
// a usage error with status 2.

#include <optional>
#include <string>
#include <vector>

class KLCliArguments;
class KLPlatformDocument;

class KLCliDocumentCommand {
 public:
  static int info(const std::vector<std::string>& args);
  static int exportText(const std::vector<std::string>& args);
  // Whether the arguments of "export" ask for a PDF (the caller then makes a
  // GUI application object for fonts).
  static bool wantsPdf(const std::vector<std::string>& args);

 private:
  static int exportPdf(const KLPlatformDocument& document, const KLCliArguments& args,
                       const std::optional<std::string>& out);
};
