#pragma once

// Line-at-a-time input and buffered output for the command-line tool, fast
// enough to pipe millions of values through.
//
// KLCliLineReader reads a stream in large blocks and hands out its lines
// without their line ending ("\n" or "\r\n"); a last line without a line
// feed counts too. KLCliLineWriter collects output lines and writes them in
// large blocks; it flushes when destroyed.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class KLCliLineReader {
 public:
  explicit KLCliLineReader(std::FILE* stream);

  // The next line, or false at the end of the input. The view stays valid
  // until the next call.
  bool next(std::string_view& line);

 private:
  std::FILE* stream_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
};

class KLCliLineWriter {
 public:
  explicit KLCliLineWriter(std::FILE* stream);
  ~KLCliLineWriter();
  KLCliLineWriter(const KLCliLineWriter&) = delete;
  KLCliLineWriter& operator=(const KLCliLineWriter&) = delete;
  // True once a write has failed; main() reports it.
  bool failed() const { return std::ferror(stream_) != 0; }
  // The system error (errno) of the last failed write of any writer, or 0.
  static int lastError() { return lastError_; }
  // Writes `size` bytes to `stream`, noting a failure for lastError().
  static bool write(std::FILE* stream, const char* data, std::size_t size);

  // Appends text and a line feed.
  void line(std::string_view text);
  void flush();

 private:
  static inline int lastError_ = 0;
  std::FILE* stream_;
  std::string buffer_;
};
