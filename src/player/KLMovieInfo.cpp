#include "KLMovieInfo.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QFile>

#include <memory>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString avErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

QString timecodeTag(const AVDictionary* tags) {
  const AVDictionaryEntry* entry = av_dict_get(tags, "timecode", nullptr, 0);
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

  Interrupt interrupt{std::chrono::steady_clock::now() + deadline, cancel};
  AVFormatContext* opened = avformat_alloc_context();
  if (!opened) return fail(QStringLiteral("there is not enough memory."));
  opened->interrupt_callback = AVIOInterruptCB{&Interrupt::check, &interrupt};
  opened->max_streams = int(kMaxStreams);
  const auto stopped = [&](int code) {
    if (cancel && cancel->load()) return fail(QStringLiteral("the look was cancelled."));
    if (interrupt.timedOut)
      return fail(QStringLiteral("it did not say what it holds within %1 seconds.").arg(deadline.count() / 1000.0));
    return fail(avErrorText(code) + QLatin1Char('.'));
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
  for (AVDictionary*& streamOptions : options) av_dict_free(&streamOptions);
  if (found < 0) return stopped(found);
  if (interrupt.timedOut || (cancel && cancel->load())) return stopped(AVERROR_EXIT);
  const int videoIndex = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex < 0) return fail(QStringLiteral("it holds no picture."));
  const AVStream* video = context->streams[videoIndex];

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
    info.frameCount = av_rescale_q(video->duration, video->time_base, av_inv_q(rate));
  } else if (context->duration > 0) {
    info.frameCount = av_rescale_q(context->duration, AV_TIME_BASE_Q, av_inv_q(rate));
  }

  info.startTimecode = timecodeTag(video->metadata);
  for (unsigned i = 0; info.startTimecode.isEmpty() && i < context->nb_streams; ++i) {
    info.startTimecode = timecodeTag(context->streams[i]->metadata);
  }
  if (info.startTimecode.isEmpty()) info.startTimecode = timecodeTag(context->metadata);
  return info;
}

std::optional<KLTimecodeFormat> KLMovieInfo::timecodeFormat() const {
  if (frameRateDenominator <= 0 || frameRateNumerator <= 0) return std::nullopt;
  const bool dropFrame = startTimecode.contains(QLatin1Char(';'));
  for (const KLTimecodeFormat& format : KLTimecodeFormat::allValid()) {
    const std::int64_t numerator = format.ntsc ? std::int64_t(format.rate) * 1000 : format.rate;
    const std::int64_t denominator = format.ntsc ? 1001 : 1;
    if (numerator * frameRateDenominator != frameRateNumerator * denominator) continue;
    if (format.ntsc && (format.rate == 30 || format.rate == 60) && format.dropFrame != dropFrame) continue;
    return format;
  }
  return std::nullopt;
}
