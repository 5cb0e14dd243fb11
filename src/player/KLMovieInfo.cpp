/*
 * Turns a movie file into its size, rate, frame count and start timecode through libavformat. The
 * read checks the path, opens the container under a deadline and a cancel flag, picks the best
 * video stream and fills the result field by field; the frame count must be set before the index
 * is examined, because that step compares the two. The deadline and the flag reach libavformat
 * through one callback, and each long step is followed by a check of them, since an interrupted
 * step may still return normally. Every failure becomes one sentence for the user, and the rate is
 * later matched exactly against the known timecode formats.
 */
#include "KLMovieInfo.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Packets read at most to tell a rate from the first frames' times, when
// the file has no index of them all, and the bytes they may take.
constexpr int kRatePackets = 240;
// 32 MiB, counted over the packets of every stream, so a file with little video among much other
// data still ends the reading.
constexpr std::int64_t kRateBytes = std::int64_t{32} << 20;

// Whether frames at `times` (in the stream's time base, any order) come at
// one rate: each gap within a twentieth of a frame (and two ticks, for
// times rounded to the time base) of the average.
bool variableGaps(std::vector<std::int64_t> times) {
  // Packets are read in decoding order, which differs from display order when frames refer to
  // later ones, so gaps mean nothing until the times are sorted.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  // Two times make a single gap, which always equals the average.
  if (times.size() < 3) return false;
  const double average = double(times.back() - times.front()) / double(times.size() - 1);
  // In milliseconds, 30 frames per second gives gaps of 33 and 34 around 33.3; a twentieth is 1.7,
  // so the floor of two ticks applies. At 90000 ticks per second, 25 frames per second gives 3600
  // and a slack of 180.
  const double slack = std::max(2.0, average / 20.0);
  for (std::size_t i = 1; i < times.size(); ++i) {
    if (std::abs(double(times[i] - times[i - 1]) - average) > slack) return true;
  }
  return false;
}

// Tells from the stream's index which frames the file holds, and whether
// their rate varies; without a full index, the first frames read tell the
// rate.
void readFrames(AVFormatContext* context, int videoIndex, KLMovieInfo& info) {
  AVStream* video = context->streams[videoIndex];
  const int entries = avformat_index_get_entries_count(video);
  // Fewer entries than frames means a partial index, which can prove neither a missing end nor a
  // steady rate.
  if (info.frameCount > 0 && entries >= info.frameCount) {
    const std::int64_t size = context->pb ? avio_size(context->pb) : -1;
    std::int64_t held = 0;
    std::vector<std::int64_t> times;
    times.reserve(std::size_t(entries));
    for (int i = 0; i < entries; ++i) {
      const AVIndexEntry* entry = avformat_index_get_entry(video, i);
      if (!entry) break;
      times.push_back(entry->timestamp);
      // A frame is held only if its last byte lies within the file. With no known size, every
      // entry counts as held, so nothing is reported missing.
      if (size < 0 || entry->pos + entry->size <= size) ++held;
    }
    // Left at -1 when all the indexed data is there. The minimum matters because an index may have
    // more entries than the stream has frames.
    if (held < std::int64_t(entries)) info.readableFrameCount = std::min(held, info.frameCount);
    info.variableFrameRate = variableGaps(std::move(times));
    return;
  }
  std::vector<std::int64_t> times;
  std::int64_t bytes = 0;
  AVPacket* packet = av_packet_alloc();
  if (!packet) return;
  // Also ends at the end of the file, on an error or on an interrupt; the caller checks for the
  // last after this returns.
  while (int(times.size()) < kRatePackets && bytes < kRateBytes && av_read_frame(context, packet) >= 0) {
    if (packet->stream_index == videoIndex && packet->pts != AV_NOPTS_VALUE) times.push_back(packet->pts);
    bytes += packet->size;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  info.variableFrameRate = variableGaps(std::move(times));
}

QString timecodeTag(const AVDictionary* tags) {
  const AVDictionaryEntry* entry = av_dict_get(tags, "timecode", nullptr, 0);
  // A blank tag comes out empty like a missing one, so the search in read() goes on to the next
  // place.
  return entry && entry->value ? QString::fromUtf8(entry->value).trimmed() : QString();
}

struct CloseInput {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// When libavformat's look is to stop: past its deadline, or cancelled.
struct Interrupt {
  std::chrono::steady_clock::time_point deadline;
  const std::atomic<bool>* cancel = nullptr;
  bool timedOut = false;

  // Called by libavformat during blocking work; nonzero aborts it. Cancelling leaves timedOut
  // unset, so the two can be told apart afterwards.
  static int check(void* opaque) {
    auto* self = static_cast<Interrupt*>(opaque);
    if (self->cancel && self->cancel->load(std::memory_order_relaxed)) return 1;
    if (std::chrono::steady_clock::now() < self->deadline) return 0;
    self->timedOut = true;
    return 1;
  }
};

// A descriptor on the file at `path` when it is a regular file, opened
// without waiting (a FIFO's open waits for a writer); -1 with the reason.
int openRegular(const QByteArray& path, QString* reason) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    *reason = QStringLiteral("it is not a regular file.");
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<KLMovieInfo> KLMovieInfo::read(const QString& path, QString* error, const std::atomic<bool>* cancel,
                                             std::chrono::milliseconds deadline) {
  const auto fail = [&](const QString& reason) -> std::optional<KLMovieInfo> {
    if (error) *error = QStringLiteral("The movie \"%1\" could not be opened: %2").arg(path, reason);
    return std::nullopt;
  };
  if (!QFile::exists(path)) return fail(QStringLiteral("there is no such file."));
  // Only a regular file is handed to libavformat (and later to the player).
  QString refused;
  const QByteArray name = QFile::encodeName(path);
  const int fd = openRegular(name, &refused);
  if (fd < 0) return fail(refused);
  ::close(fd);

  // The context keeps a pointer to this, so it is declared before the owning pointer and outlives
  // the context, closing included.
  Interrupt interrupt{std::chrono::steady_clock::now() + deadline, cancel};
  AVFormatContext* opened = avformat_alloc_context();
  if (!opened) return fail(QStringLiteral("there is not enough memory."));
  // Set on a context allocated beforehand, so that the opening itself can be interrupted too.
  opened->interrupt_callback = AVIOInterruptCB{&Interrupt::check, &interrupt};
  opened->max_streams = int(kMaxStreams);
  // An abort also surfaces as an error code, so the real cause is looked for first: cancel, then
  // deadline, then the code.
  const auto stopped = [&](int code) {
    if (cancel && cancel->load()) return fail(QStringLiteral("the look was cancelled."));
    if (interrupt.timedOut)
      return fail(QStringLiteral("it did not say what it holds within %1 seconds.").arg(deadline.count() / 1000.0));
    return fail(KLMovieInfo::reasonForError(code));
  };
  if (const int code = avformat_open_input(&opened, name.constData(), nullptr, nullptr); code < 0) {
    return stopped(code);  // libavformat has freed the context
  }
  const std::unique_ptr<AVFormatContext, CloseInput> context(opened);
  // No picture is decoded larger than kMaxPixels (a 16000 x 16000 image
  // would take seconds and gigabytes to say its size).
  std::vector<AVDictionary*> options(context->nb_streams, nullptr);
  for (AVDictionary*& streamOptions : options) av_dict_set_int(&streamOptions, "max_pixels", kMaxPixels, 0);
  const int found = avformat_find_stream_info(context.get(), options.empty() ? nullptr : options.data());
  // libavformat leaves unused options in these dictionaries, and they stay the caller's to free,
  // on failure too.
  for (AVDictionary*& streamOptions : options) av_dict_free(&streamOptions);
  if (found < 0) return stopped(found);
  if (interrupt.timedOut || (cancel && cancel->load())) return stopped(AVERROR_EXIT);
  const int videoIndex = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex < 0) return fail(QStringLiteral("it holds no picture."));
  const AVStream* video = context->streams[videoIndex];

  // Widened to 64 bits before multiplying, so huge sizes cannot overflow. The limit is on area:
  // 16384 by 4096 is exactly kMaxPixels and passes.
  if (video->codecpar->width <= 0 || video->codecpar->height <= 0 ||
      std::int64_t{video->codecpar->width} * video->codecpar->height > kMaxPixels)
    return fail(QStringLiteral("its picture is larger than %1 \u00d7 %1, or of no known size.").arg(kMaxSide));

  KLMovieInfo info;
  info.path = path;
  info.width = video->codecpar->width;
  info.height = video->codecpar->height;
  AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return fail(QStringLiteral("its frame rate is not known."));
  av_reduce(&rate.num, &rate.den, rate.num, rate.den, 1 << 30);
  info.frameRateNumerator = rate.num;
  info.frameRateDenominator = rate.den;
  if (video->nb_frames > 0) {
    info.frameCount = video->nb_frames;
  } else if (video->duration > 0) {
    // A duration divided by the length of one frame: 300300 ticks of 1/30000 at 30000/1001 is 300
    // frames. With no duration either, the count stays 0, meaning unknown.
    info.frameCount = av_rescale_q(video->duration, video->time_base, av_inv_q(rate));
  } else if (context->duration > 0) {
    info.frameCount = av_rescale_q(context->duration, AV_TIME_BASE_Q, av_inv_q(rate));
  }

  info.startTimecode = timecodeTag(video->metadata);
  for (unsigned i = 0; info.startTimecode.isEmpty() && i < context->nb_streams; ++i) {
    info.startTimecode = timecodeTag(context->streams[i]->metadata);
  }
  if (info.startTimecode.isEmpty()) info.startTimecode = timecodeTag(context->metadata);
  // Comes last because it may read packets and so move the context's position.
  readFrames(context.get(), videoIndex, info);
  if (interrupt.timedOut || (cancel && cancel->load())) return stopped(AVERROR_EXIT);
  return info;
}

QString KLMovieInfo::reasonForError(int code) {
  switch (code) {
    case AVERROR_INVALIDDATA:
    case AVERROR_EOF:
    case AVERROR_BUG:
      return QStringLiteral("the movie is damaged or incomplete.");
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_STREAM_NOT_FOUND:
      return QStringLiteral("it is not a movie this computer can play.");
    case AVERROR(EACCES):
    case AVERROR(EPERM):
      return QStringLiteral("you do not have permission to read it.");
    case AVERROR(ENOENT):
      return QStringLiteral("there is no such file.");
    case AVERROR(ENOMEM):
      return QStringLiteral("there is not enough memory.");
    case AVERROR(EIO):
      return QStringLiteral("the disk could not be read (the drive or the network may have gone away).");
    default:
      break;
  }
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QStringLiteral("the movie could not be read (%1).").arg(QString::fromUtf8(text));
}

std::optional<KLTimecodeFormat> KLMovieInfo::timecodeFormat() const {
  if (frameRateDenominator <= 0 || frameRateNumerator <= 0) return std::nullopt;
  const bool dropFrame = startTimecode.contains(QLatin1Char(';'));
  for (const KLTimecodeFormat& format : KLTimecodeFormat::allValid()) {
    const std::int64_t numerator = format.ntsc ? std::int64_t(format.rate) * 1000 : format.rate;
    const std::int64_t denominator = format.ntsc ? 1001 : 1;
    // Cross-multiplied in whole numbers, so 24000/1001 never passes for 24, and 25/2 matches no
    // whole rate.
    if (numerator * frameRateDenominator != frameRateNumerator * denominator) continue;
    // At these two rates the fraction is the same with and without drop frame, so the start
    // timecode's semicolon decides; with no timecode, non-drop is chosen.
    if (format.ntsc && (format.rate == 30 || format.rate == 60) && format.dropFrame != dropFrame) continue;
    return format;
  }
  return std::nullopt;
}
