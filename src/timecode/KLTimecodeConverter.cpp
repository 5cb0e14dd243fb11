/*
 * Converts by frame count: convertToDisplayTC measures the distance from the native start,
 * displayFrames scales it by a rule chosen from the two formats, and the result is added to the
 * display start. Both starts are read afresh on each conversion and no result is kept, so a
 * changed start takes effect at the next call. The format lists are static and depend only on the
 * format passed in.
 */
#include "KLTimecodeConverter.h"

#include "platform/KLLog.h"

#include <algorithm>

namespace {

// Display frames for `delta` native frames from X's format to S's format, or
// nothing when no rule covers the pair.
std::optional<std::int64_t> displayFrames(const KLTimecode& x, const KLTimecode& s, std::int32_t delta) noexcept {
  // This test comes first because the rules below look at rates alone: 24 to 24 fps with different
  // NTSC flags matches none of them and gives nothing.
  if (x.hasSameFormat(s)) return delta;
  if (x.tcRate() == 24 && s.tcRate() == 25) return delta;
  // The product is formed in 64 bits because 30 * delta leaves the 32-bit range once delta exceeds
  // 71582788. A delta of -5 gives -150 / 24 = -6.
  if (x.tcRate() == 24 && s.tcRate() == 30) return (std::int64_t{30} * delta) / 24;
  if (x.tcRate() != 24 && x.tcRate() % 30 == 0 && s.tcRate() == x.tcRate()) return delta;
  return std::nullopt;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The display start is copied from the native one, so nativePgmStartTC_ must stay declared first
// in the class: members are initialized in declaration order.
KLTimecodeConverter::KLTimecodeConverter()
    : nativePgmStartTC_(KLTimecode::timecodeWithHour(1, 0, 0, 0, 24, true, false)),
      displayPgmStartTC_(nativePgmStartTC_) {}

const KLClassDescription& KLTimecodeConverter::classDescription() const {
  static const KLClassDescription description =
      KLClassDescription()
          .property(Keys::nativePgmStartTC, &KLTimecodeConverter::nativePgmStartTC, &KLTimecodeConverter::setNativePgmStartTC)
          .property(Keys::displayPgmStartTC, &KLTimecodeConverter::displayPgmStartTC,
                    &KLTimecodeConverter::setDisplayPgmStartTC);
  return description;
}

// The display start is left alone, so moving only the native start shifts where later conversions
// land.
void KLTimecodeConverter::setNativePgmStartTC(const KLTimecode& tc) {
  changeValueForKey(Keys::nativePgmStartTC, [&] { nativePgmStartTC_ = tc; });
}

void KLTimecodeConverter::setDisplayPgmStartTC(const KLTimecode& tc) {
  changeValueForKey(Keys::displayPgmStartTC, [&] { displayPgmStartTC_ = tc; });
}

std::optional<KLTimecode> KLTimecodeConverter::convertToDisplayTC(const std::optional<KLTimecode>& nativeTC) const {
  if (!nativeTC) return std::nullopt;
  const KLTimecode& x = *nativeTC;
  if (!x.hasSameFormat(nativePgmStartTC_)) {
    KLLog(QStringLiteral("KLTimecodeConverter convertToDisplayTC: input %1 does not match %2 program start")
              .arg(qs(x.description()), qs(nativePgmStartTC_.description())));
    return std::nullopt;
  }
  // For example, 48 frames past a 23.98 NDF start become 30 * 48 / 24 = 60 frames past a 29.97
  // display start.
  const std::int32_t delta = x.framesSinceTimecode(nativePgmStartTC_);
  const auto frames = displayFrames(x, displayPgmStartTC_, delta);
  if (!frames) {
    KLLog(QStringLiteral("KLTimecodeConverter convertToDisplayTC: unsupported conversion from %1 to %2")
              .arg(qs(x.description()), qs(displayPgmStartTC_.formatName())));
    return std::nullopt;
  }
  return displayPgmStartTC_.timecodeByAddingFrames(static_cast<std::int32_t>(*frames));
}

std::vector<KLDisplayFormatChoice> KLTimecodeConverter::validDisplayFormatsForNativeTC(const KLTimecode& nativeFormat) {
  std::vector<KLDisplayFormatChoice> choices;
  const std::uint8_t rate = nativeFormat.tcRate();
  // Narrower than displayFrames: 24.00 to 25.00 has a rule there but is not offered here. The
  // entries are added in format order, since no sort follows.
  if (rate == 24 && nativeFormat.ntsc() && !nativeFormat.dropFrame()) {
    choices.push_back({KLTimecode::timecodeWithFramesSinceZero(0, 25, false, false),
                       QStringLiteral("25.00 (PAL conform)")});
    choices.push_back({KLTimecode::timecodeWithFramesSinceZero(0, 30, true, false),
                       QStringLiteral("29.97 NDF (pulldown)")});
    choices.push_back({KLTimecode::timecodeWithFramesSinceZero(0, 30, true, true),
                       QStringLiteral("29.97 DF (pulldown)")});
  } else if (rate % 30 == 0 && rate != 0 && nativeFormat.ntsc()) {
    const KLTimecode other = KLTimecode::timecodeWithFramesSinceZero(0, rate, true, !nativeFormat.dropFrame());
    choices.push_back({other, qs(other.formatName())});
  }
  return choices;
}

std::vector<KLDisplayFormatChoice> KLTimecodeConverter::displayFormatChoicesForNativeTC(const KLTimecode& nativeFormat) {
  std::vector<KLDisplayFormatChoice> choices = validDisplayFormatsForNativeTC(nativeFormat);
  choices.push_back({nativeFormat.withFramesSinceZero(0), QStringLiteral("%1 (native)").arg(qs(nativeFormat.formatName()))});
  // The native format was appended last, so 29.97 NDF stands behind its DF counterpart until this
  // sort moves it ahead.
  std::stable_sort(choices.begin(), choices.end(), [](const KLDisplayFormatChoice& a, const KLDisplayFormatChoice& b) {
    return a.format.compareTimecodeFormat(b.format) < 0;
  });
  return choices;
}

std::string KLTimecodeConverter::description() const {
  return nativePgmStartTC_.description() + " -> " + displayPgmStartTC_.description();
}
