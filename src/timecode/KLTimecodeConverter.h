#pragma once

// KLTimecodeConverter: converts program timecodes from a native format to a
// display format.
//
// A converter is the pair of program starts: the first frame of the program in
// the native format and in the display format. A native timecode converts by
// its distance in frames from the native start; that distance is carried over
// to the display format and added to the display start:
// - same format on both sides: frame for frame;
// - 24 fps to 25 fps (PAL conform): frame for frame;
// - 24 fps to 30 fps (3:2 pulldown): distance * 30 / 24, truncated toward zero,
//   so native offsets 0..8 become 0, 1, 2, 3, 5, 6, 7, 8, 10;
// - 30 or 60 fps to the same rate (another labelling): frame for frame.
// The NTSC and drop-frame flags play no part in choosing the rule; the result
// always has the display start's format. Anything else cannot be converted.
//
// Failures give nothing and log one line: an input whose format is not the
// native start's, and a pair of formats with no rule. An absent input gives
// nothing silently.
//
// The two starts are observable ("nativePgmStartTC", "displayPgmStartTC"):
// the notes that share a window's converter derive their display timecodes
// from them.

#include "KLTimecode.h"
#include "platform/KLObservable.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

// A display format offered for a native format: a timecode at frame 0 in that
// format and the title under which menus offer it.
struct KLDisplayFormatChoice {
  KLTimecode format;
  QString title;

  friend bool operator==(const KLDisplayFormatChoice&, const KLDisplayFormatChoice&) = default;
};

class KLTimecodeConverter : public KLObservable {
 public:
  // Native start 01:00:00:00 at 23.98 NDF; display start the same value.
  KLTimecodeConverter();
  struct Keys {
    static inline const QString nativePgmStartTC = QStringLiteral("nativePgmStartTC");
    static inline const QString displayPgmStartTC = QStringLiteral("displayPgmStartTC");
  };

  const KLClassDescription& classDescription() const override;

  const KLTimecode& nativePgmStartTC() const noexcept { return nativePgmStartTC_; }
  void setNativePgmStartTC(const KLTimecode& tc);
  const KLTimecode& displayPgmStartTC() const noexcept { return displayPgmStartTC_; }
  void setDisplayPgmStartTC(const KLTimecode& tc);

  std::optional<KLTimecode> convertToDisplayTC(const std::optional<KLTimecode>& nativeTC) const;

  // The display formats offered for `nativeFormat`'s format (its frame count
  // does not matter), sorted by format (compareTimecodeFormat):
  // - 23.98 NDF: "25.00 (PAL conform)", "29.97 NDF (pulldown)", "29.97 DF (pulldown)";
  // - an NTSC format at 30 or 60 fps: the same rate with the other drop-frame
  //   flag, titled with its format name;
  // - any other format: none.
  // The native format itself is never among them.
  static std::vector<KLDisplayFormatChoice> validDisplayFormatsForNativeTC(const KLTimecode& nativeFormat);

  // What a window offers for `nativeFormat`: the native format itself titled
  // "<name> (native)" together with validDisplayFormatsForNativeTC, all sorted
  // by format.
  static std::vector<KLDisplayFormatChoice> displayFormatChoicesForNativeTC(const KLTimecode& nativeFormat);

  // "01:00:00:00 (23.98 NDF) -> 01:00:00;00 (29.97 DF)".
  std::string description() const;

 private:
  KLTimecode nativePgmStartTC_;
  KLTimecode displayPgmStartTC_;
};
