// Timecode arithmetic against ffmpeg's libavutil timecode functions, side by
// side: frames to text and text to frames at 29.97 DF and 23.98 NDF.
//
// Every benchmark walks the same 65,536 inputs spread over a day; items per
// second is the figure to compare.

#include "timecode/KLTimecode.h"
#include "timecode/KLTimecodeFormatter.h"

extern "C" {
#include <libavutil/timecode.h>
}

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// One timecode format described twice: rate, ntsc and dropFrame go to KLTimecode, avRate and
// avFlags to libavutil. Both halves must mean the same format, or the two sides would be timed on
// different work.
struct Format {
  std::uint8_t rate;
  bool ntsc;
  bool dropFrame;
  AVRational avRate;
  int avFlags;
};

// The rate of 30 is the nominal count used for labels; with ntsc set it stands for 30000/1001,
// about 29.97 frames a second.
const Format kDF2997{30, true, true, {30000, 1001}, AV_TIMECODE_FLAG_DROPFRAME};
const Format kNDF2398{24, true, false, {24000, 1001}, 0};

// Must stay a power of two: the loops wrap their index with a mask of kInputs - 1, so pass 65,536
// starts again at input 0.
constexpr std::size_t kInputs = 1 << 16;

std::vector<std::int32_t> frameInputs(const Format& f) {
  // Frames within a day, spread so that every field changes.
  const std::int64_t day = f.dropFrame ? 2589408 : std::int64_t{24} * 3600 * f.rate;
  std::vector<std::int32_t> frames(kInputs);
  // Each step moves 102,947 frames, wrapped at the end of the day: in drop-frame, input 25 is
  // 2,573,675 and input 26 wraps to 87,214. The product passes 32 bits, but the remainder fits the
  // cast.
  for (std::size_t i = 0; i < kInputs; ++i) frames[i] = static_cast<std::int32_t>((i * 7919 * 13) % day);
  return frames;
}

// The texts come from KLTimecode for both sides, so each parser reads identical strings.
std::vector<std::string> textInputs(const Format& f) {
  std::vector<std::string> texts;
  for (std::int32_t n : frameInputs(f))
    texts.push_back(KLTimecode::timecodeWithFramesSinceZero(n, f.rate, f.ntsc, f.dropFrame).stringValue());
  return texts;
}

void KinoloomFramesToText(benchmark::State& state, const Format& f) {
  const auto frames = frameInputs(f);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string text =
        KLTimecode::timecodeWithFramesSinceZero(frames[i++ & (kInputs - 1)], f.rate, f.ntsc, f.dropFrame).stringValue();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void FFmpegFramesToText(benchmark::State& state, const Format& f) {
  const auto frames = frameInputs(f);
  AVTimecode tc;
  // Set up once with start frame 0, so the number passed in the loop is the frame count since
  // zero.
  av_timecode_init(&tc, f.avRate, f.avFlags, 0, nullptr);
  char buffer[AV_TIMECODE_STR_SIZE];
  std::size_t i = 0;
  for (auto _ : state) {
    // Copied into a std::string so that both sides deliver the same kind of result.
    const std::string text = av_timecode_make_string(&tc, buffer, frames[i++ & (kInputs - 1)]);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void KinoloomTextToFrames(benchmark::State& state, const Format& f) {
  const auto texts = textInputs(f);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto tc = KLTimecode::timecodeWithString(std::string_view(texts[i++ & (kInputs - 1)]), f.rate, f.ntsc,
                                                   f.dropFrame);
    // Read without a check, which relies on the texts having been printed in this same format.
    benchmark::DoNotOptimize(tc->framesSinceZero());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void FFmpegTextToFrames(benchmark::State& state, const Format& f) {
  const auto texts = textInputs(f);
  std::size_t i = 0;
  for (auto _ : state) {
    AVTimecode tc;
    // No flags are passed: libavutil takes drop-frame from the separator before the frames field.
    // The parsed frame number lands in tc.start.
    av_timecode_init_from_string(&tc, f.avRate, texts[i++ & (kInputs - 1)].c_str(), nullptr);
    benchmark::DoNotOptimize(tc.start);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The typed-field path: range checks and drop-frame label handling on top of
// reading, from UTF-16 text as a field holds it.
void KinoloomTypedFieldToFrames(benchmark::State& state, const Format& f) {
  std::vector<QString> texts;
  // Converted to UTF-16 ahead of the loop, so the conversion is not timed.
  for (const std::string& text : textInputs(f)) texts.push_back(QString::fromStdString(text));
  KLTimecodeFormatter formatter;
  // Only the format of this zero timecode matters; typed text is read in it.
  formatter.setReferenceFormatTC(KLTimecode::timecodeWithFramesSinceZero(0, f.rate, f.ntsc, f.dropFrame));
  std::size_t i = 0;
  for (auto _ : state) {
    const KLTimecodeParse parse = formatter.parseTimecode(texts[i++ & (kInputs - 1)]);
    benchmark::DoNotOptimize(parse.value->framesSinceZero());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK_CAPTURE(KinoloomFramesToText, 2997DF, kDF2997);
BENCHMARK_CAPTURE(FFmpegFramesToText, 2997DF, kDF2997);
BENCHMARK_CAPTURE(KinoloomFramesToText, 2398NDF, kNDF2398);
BENCHMARK_CAPTURE(FFmpegFramesToText, 2398NDF, kNDF2398);
BENCHMARK_CAPTURE(KinoloomTextToFrames, 2997DF, kDF2997);
BENCHMARK_CAPTURE(FFmpegTextToFrames, 2997DF, kDF2997);
BENCHMARK_CAPTURE(KinoloomTextToFrames, 2398NDF, kNDF2398);
BENCHMARK_CAPTURE(FFmpegTextToFrames, 2398NDF, kNDF2398);
// These have no libavutil partner; compare them with KinoloomTextToFrames to see what the field
// handling adds.
BENCHMARK_CAPTURE(KinoloomTypedFieldToFrames, 2997DF, kDF2997);
BENCHMARK_CAPTURE(KinoloomTypedFieldToFrames, 2398NDF, kNDF2398);

}  // namespace

BENCHMARK_MAIN();
