#pragma once

// "kinoloom-cli info" and "kinoloom-cli export": a document's summary and its
// tab-delimited text, for scripts.
//
//   info FILE       kind, program name, description, program start and format
//                   (editor notes), number of notes or scenes; "key: value"
//                   lines
//   export FILE [-o OUT] [--plain] [--display NAME] [--out-is-last-frame]
//               [--duration-in-frames]
//                   every row as the Export command writes it (Excel quoting
//                   unless --plain), to OUT (replaced only once complete) or
//                   standard output
//
// An unreadable file exits with status 1 and the document's error message;
// a usage error with status 2.

#include <string>
#include <vector>

class KLCliDocumentCommand {
 public:
  static int info(const std::vector<std::string>& args);
  static int exportText(const std::vector<std::string>& args);
};
