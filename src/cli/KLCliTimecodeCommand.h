#pragma once

// "kinoloom-cli tc": timecode printing, reading and conversion for scripts.
//
//   tc print   --format NAME [FRAMES...]      frame counts to timecode text
//   tc read    --format NAME [TEXT...]        typed timecode text to frame counts
//   tc convert --native NAME --start TEXT --display NAME [TEXT...]
//   tc formats [--native NAME]                format names, or the display choices
//
// Without value arguments, inputs are read from standard input, one per line.
// Output is one line per input, in order; a refused input prints "error: " and
// the reason. Exit status: 0 when every input was accepted, 1 when any was
// refused, 2 for a usage error (unknown format, missing option, a pair of
// formats that cannot be converted).

#include <string>
#include <vector>

class KLCliTimecodeCommand {
 public:
  // `args` are the arguments after "tc".
  static int run(const std::vector<std::string>& args);
};
