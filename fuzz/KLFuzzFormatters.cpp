// The text formatters: typed text read, printed and read again. The first
// byte chooses the formatter and its options; the rest is the text, UTF-8.
// Timecodes, page counts and unsigned durations print text that reads back
// as the same value; the typing aid never fails on any edit.

#include "KLFuzzSupport.h"
#include "timecode/KLDurationFormatter.h"
#include "timecode/KLPageCountFormatter.h"
#include "timecode/KLTimecodeFormat.h"
#include "timecode/KLTimecodeFormatter.h"

#include <cstdint>

namespace {

void timecode(std::uint8_t options, const QString& text) {
  const auto& formats = KLTimecodeFormat::allValid();
  const KLTimecodeFormat format = formats[(options >> 2) % formats.size()];
  KLTimecodeFormatter formatter;
  formatter.setReferenceFormatTC(KLTimecode::timecodeWithFramesSinceZero(0, format));
  formatter.setSubtractFrame((options & 1) != 0);
  formatter.setShowAsFrameCount((options & 2) != 0);
  const KLFormatterParse read = formatter.getObjectValue(text);
  if (!read.ok) {
    KL_FUZZ_CHECK(!read.error.isEmpty(), "refused text says why");
  } else if (read.value.isValid()) {
    const auto printed = formatter.stringForObjectValue(read.value);
    KL_FUZZ_CHECK(printed.has_value(), "a value read prints");
    const KLFormatterParse again = formatter.getObjectValue(*printed);
    KL_FUZZ_CHECK(again.ok, "printed timecode text reads back");
    KL_FUZZ_CHECK(again.value == read.value, "printed timecode text reads back to the same timecode");
  }
  const auto half = static_cast<qsizetype>(text.size() / 2);
  formatter.isPartialStringValid(text, {half, 0}, text.left(half), {half, 0});
  formatter.isPartialStringValid(text.left(half), {0, half}, text, {0, text.size()});
}

void duration(std::uint8_t options, const QString& text) {
  KLDurationFormatter formatter;
  formatter.setAlwaysShowSign((options & 1) != 0);
  const auto seconds = KLDurationFormatter::secondsFromString(text);
  const KLFormatterParse read = formatter.getObjectValue(text);
  KL_FUZZ_CHECK(read.ok == seconds.has_value(), "both ways of reading agree");
  if (!seconds) return;
  const QString printed = formatter.stringForSeconds(*seconds);
  // Only plain "mm:ss" reads back: signed and negative durations print for
  // showing (U+2212 and "+ " are not typed), as the header says.
  if (*seconds < 0 || formatter.alwaysShowSign()) return;
  const auto again = KLDurationFormatter::secondsFromString(printed);
  KL_FUZZ_CHECK(again.has_value(), "printed duration text reads back");
  KL_FUZZ_CHECK(*again == *seconds, "printed duration text reads back to the same seconds");
}

void pageCount(const QString& text) {
  const auto eighths = KLPageCountFormatter::eighthsFromString(text);
  if (!eighths) return;
  const QString printed = KLPageCountFormatter::stringForEighths(*eighths);
  const auto again = KLPageCountFormatter::eighthsFromString(printed);
  KL_FUZZ_CHECK(again.has_value(), "printed page count reads back");
  KL_FUZZ_CHECK(*again == *eighths, "printed page count reads back to the same eighths");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  switch (data[0] % 3) {
    case 0: timecode(data[0] / 3, text); break;
    case 1: duration(data[0] / 3, text); break;
    default: pageCount(text); break;
  }
  return 0;
}
