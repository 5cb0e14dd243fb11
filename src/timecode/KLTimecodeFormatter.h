#pragma once

// KLTimecodeFormatter: timecode values to the text of a field and back, with a
// typing aid.
//
// Configuration:
// - referenceFormatTC: only its format counts. Parsed timecodes get it, the
//   frames field is checked against its rate, and the out-of-range message
//   names it. Default: frame 0 at 23.98 NDF.
// - allowsNullTC (default true): empty text means "no timecode".
// - subtractFrame (default false): shows a value one frame earlier and reads
//   typed text as one frame later, so that a field shows the last frame of a
//   range whose stored out point is exclusive.
// - showAsFrameCount (default false): shows and reads the frame count since
//   zero as a plain integer instead of timecode text; counts below 0 are
//   refused.
//
// Reading typed text (getObjectValue):
//   empty text -> no timecode, or "A timecode value is required.";
//   not four integers -> "Invalid timecode expression.";
//   a field out of range (hours 0-23, minutes and seconds 0-59, frames below
//   the rate) -> "Timecode is out of range for <format name>.";
//   a reference format other than 24/30/60 fps (NTSC or not, drop-frame only
//   with NTSC) or 25/50 fps (neither) -> "Reference timecode format is
//   invalid!" and a log line;
//   in drop-frame formats a label that does not exist (frames below rate/15 in
//   the first second of a minute that is not a multiple of ten) moves up to the
//   first label of that minute: 01:01:00:00 at 29.97 DF reads as 01:01:00;02.
//
// The typing aid (isPartialStringValid) keeps only digits, inserts ":" after
// every second digit, refuses a ninth digit, and completes the field being
// typed with "0"/"00" when a separator (":", ";", ".", ",") is typed at the
// end: "1:" becomes "01:00" and "123:" becomes "12:03:00". Deleting the last
// character is accepted as it stands. The ":" is inserted in every format; a
// committed value shows ";" again in drop-frame formats.

#include "KLTimecode.h"
#include "platform/KLFormatter.h"
#include "platform/KLNumberFormatter.h"

#include <memory>
#include <optional>

// The outcome of reading typed timecode text.
struct KLTimecodeParse {
  bool ok = false;
  std::optional<KLTimecode> value;  // on success; nothing when empty text is allowed
  QString error;                    // on failure
};

class KLTimecodeFormatter : public KLFormatter {
 public:
  KLTimecodeFormatter();
  ~KLTimecodeFormatter() override;
  KLTimecodeFormatter(KLTimecodeFormatter&&) noexcept;
  KLTimecodeFormatter& operator=(KLTimecodeFormatter&&) noexcept;

  const KLTimecode& referenceFormatTC() const noexcept { return referenceFormatTC_; }
  void setReferenceFormatTC(const KLTimecode& tc) noexcept { referenceFormatTC_ = tc; }
  bool allowsNullTC() const noexcept { return allowsNullTC_; }
  void setAllowsNullTC(bool allows) noexcept { allowsNullTC_ = allows; }
  bool subtractFrame() const noexcept { return subtractFrame_; }
  void setSubtractFrame(bool subtract) noexcept { subtractFrame_ = subtract; }
  bool showAsFrameCount() const noexcept { return frameCountFormatter_ != nullptr; }
  void setShowAsFrameCount(bool show);

  // Typed forms of the contract.
  std::optional<QString> stringForTimecode(const std::optional<KLTimecode>& tc) const;
  KLTimecodeParse parseTimecode(QStringView text) const;

  // The contract: values are KLTimecode in a QVariant; a null QVariant is "no
  // timecode".
  std::optional<QString> stringForObjectValue(const QVariant& value) const override;
  KLFormatterParse getObjectValue(const QString& text) const override;
  KLPartialString isPartialStringValid(const QString& proposed, KLTextRange proposedSelection,
                                       const QString& original, KLTextRange originalSelection) const override;

  // True for the formats whose typed text can be read: 24, 30 or 60 fps with
  // or without NTSC (drop-frame only with NTSC), and 25 or 50 fps without
  // either flag.
  static bool isAdmittedReferenceFormat(const KLTimecode& format) noexcept;

 private:
  KLTimecode referenceFormatTC_;
  bool allowsNullTC_ = true;
  bool subtractFrame_ = false;
  // Exists exactly while frame counts are shown.
  std::unique_ptr<KLNumberFormatter> frameCountFormatter_;
};
