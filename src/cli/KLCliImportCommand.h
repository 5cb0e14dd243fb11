#pragma once

// "kinoloom-cli import XML [-o OUT] [--force]": imports a Final Cut Pro XML
// sequence as the Import command does and saves the new editor-notes
// document to OUT (default: beside XML, named like it with ".klnotes").
// An existing OUT is kept unless --force. Prints the program name, the
// program start with its format and the number of notes; shows a progress
// bar on standard error when that is a terminal. On failure: status 1 and the
// reason (file, line, parser's words); nothing is written.

#include <string>
#include <vector>

class KLCliImportCommand {
 public:
  static int run(const std::vector<std::string>& args);
};
