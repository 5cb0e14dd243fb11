#include "KLMovieInfo.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QFile>

#include <memory>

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

}  // namespace

std::optional<KLMovieInfo> KLMovieInfo::read(const QString& path, QString* error) {
  const auto fail = [&](const QString& reason) -> std::optional<KLMovieInfo> {
    if (error) *error = QStringLiteral("The movie \"%1\" could not be opened: %2").arg(path, reason);
    return std::nullopt;
  };
  if (!QFile::exists(path)) return fail(QStringLiteral("there is no such file."));
  AVFormatContext* opened = nullptr;
  const QByteArray name = QFile::encodeName(path);
  if (const int code = avformat_open_input(&opened, name.constData(), nullptr, nullptr); code < 0) {
    return fail(avErrorText(code) + QLatin1Char('.'));
  }
  const std::unique_ptr<AVFormatContext, CloseInput> context(opened);
  if (const int code = avformat_find_stream_info(context.get(), nullptr); code < 0) {
    return fail(avErrorText(code) + QLatin1Char('.'));
  }
  const int videoIndex = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex < 0) return fail(QStringLiteral("it holds no picture."));
  const AVStream* video = context->streams[videoIndex];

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
