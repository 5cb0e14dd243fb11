#include "KLCliLineStream.h"

#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t kBlock = 1 << 20;
}

KLCliLineReader::KLCliLineReader(std::FILE* stream) : stream_(stream), buffer_(kBlock) {}

bool KLCliLineReader::next(std::string_view& line) {
  for (;;) {
    const char* start = buffer_.data() + begin_;
    if (const void* found = std::memchr(start, '\n', end_ - begin_)) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
      begin_ += length + 1;
      line = std::string_view(start, length);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      return true;
    }
    if (eof_) {
      if (begin_ == end_) return false;
      line = std::string_view(start, end_ - begin_);
      begin_ = end_;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      return true;
    }
    // Move the partial line to the front and read more; grow for long lines.
    std::memmove(buffer_.data(), start, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, stream_);
    end_ += got;
    if (got == 0) eof_ = true;
  }
}

KLCliLineWriter::KLCliLineWriter(std::FILE* stream) : stream_(stream) { buffer_.reserve(kBlock + 4096); }

KLCliLineWriter::~KLCliLineWriter() { flush(); }

void KLCliLineWriter::line(std::string_view text) {
  buffer_.append(text);
  buffer_.push_back('\n');
  if (buffer_.size() >= kBlock) flush();
}

bool KLCliLineWriter::write(std::FILE* stream, const char* data, std::size_t size) {
  errno = 0;
  if ((size == 0 || std::fwrite(data, 1, size, stream) == size) && std::fflush(stream) == 0) return true;
  if (errno != 0) lastError_ = errno;
  return false;
}

void KLCliLineWriter::flush() {
  write(stream_, buffer_.data(), buffer_.size());
  buffer_.clear();
}
