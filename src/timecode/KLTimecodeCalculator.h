#pragma once

// KLTimecodeCalculator: the timecode calculator's values and rules, without
// a window.
//
// - The source side: the program start (the converter's native start, which
//   fixes the source format), the in point and the out point (exclusive), all
//   in the source format; sourceDuration is out minus in, and setting it
//   moves the out point.
// - The converted side: a format offered for the source format (none for
//   formats without a conversion); the converted program start has the
//   source start's digits in it; the converted in, out and duration are the
//   converter's, or nothing without a conversion.
// - Re-expressing a value in another format keeps its printed digits and
//   reads them in the other format (frame 29 read at 24 fps rolls into the
//   next second).
// - setSourceFormat(): every source value is re-expressed (the same digits in
//   the new format; the tape's durations too, so a one-minute line stays one
//   minute), the first offered
//   conversion is chosen, and the undo history is emptied.
//   setConversionIndex(): chooses a converted format; nothing to undo.
// - Changes of the program start, in and out are undo steps of the
//   calculator's own undo manager (unnamed). A program start change moves
//   the converted start to the same digits.
// - The tape: durations added or taken away one by one, each a line with its
//   frame count, with a running total (in 64 bits: many lines of long
//   durations pass 32); adding and removing lines are undo steps too.
// - restore() and store() read and write the user defaults below. A stored
//   timecode is read as a typed field reads it (hours 0-23, minutes and
//   seconds 0-59, frames below the rate); one that does not read that way, a
//   format name that matches nothing, or a tape with a line that is not a
//   whole number of frames within a day falls back to the registered default
//   (logged).
//
// Main thread only.

#include "platform/KLObservable.h"
#include "platform/KLUndoManager.h"
#include "platform/KLUserDefaults.h"
#include "KLTimecodeConverter.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class KLTimecodeCalculator : public KLObservable {
 public:
  struct Keys {
    static inline const QString sourceInTC = QStringLiteral("sourceInTC");
    static inline const QString sourceOutTC = QStringLiteral("sourceOutTC");
    static inline const QString sourceDuration = QStringLiteral("sourceDuration");
    static inline const QString programStartTC = QStringLiteral("programStartTC");
    static inline const QString convertedInTC = QStringLiteral("convertedInTC");
    static inline const QString convertedOutTC = QStringLiteral("convertedOutTC");
    static inline const QString convertedDuration = QStringLiteral("convertedDuration");
    static inline const QString conversionIndex = QStringLiteral("conversionIndex");
    static inline const QString tape = QStringLiteral("tape");
  };
  // The user defaults the calculator keeps between launches.
  struct DefaultsKeys {
    static inline const QString windowVisible = QStringLiteral("KLCalculatorWindowVisible");
    static inline const QString sourceInTC = QStringLiteral("KLCalculatorSourceInTC");
    static inline const QString sourceOutTC = QStringLiteral("KLCalculatorSourceOutTC");
    static inline const QString sourcePgmStartTC = QStringLiteral("KLCalculatorSourcePgmStartTC");
    static inline const QString sourceFormat = QStringLiteral("KLCalculatorSourceFormat");
    static inline const QString convertedFormat = QStringLiteral("KLCalculatorConvertedFormat");
    static inline const QString tape = QStringLiteral("KLCalculatorTape");
  };
  // The registered defaults: 01:00:00:00 to 01:00:01:00 at 23.98 NDF shown
  // as 29.97 DF, the window open, an empty tape.
  static QVariantMap registeredDefaults();

  // One line of the tape: a duration added (positive) or taken away.
  struct TapeLine {
    std::int32_t frames = 0;
    friend bool operator==(const TapeLine&, const TapeLine&) = default;
  };

  KLTimecodeCalculator();
  const KLClassDescription& classDescription() const override;

  KLUndoManager& undoManager() { return undo_; }

  KLTimecode programStartTC() const { return converter_->nativePgmStartTC(); }
  void setProgramStartTC(const KLTimecode& start);
  KLTimecode sourceInTC() const { return sourceIn_; }
  void setSourceInTC(const KLTimecode& tc);
  KLTimecode sourceOutTC() const { return sourceOut_; }
  void setSourceOutTC(const KLTimecode& tc);
  KLTimecode sourceDuration() const;
  void setSourceDuration(const KLTimecode& duration);

  std::optional<KLTimecode> convertedStartTC() const;
  std::optional<KLTimecode> convertedInTC() const;
  std::optional<KLTimecode> convertedOutTC() const;
  std::optional<KLTimecode> convertedDuration() const;

  KLTimecodeFormat sourceFormat() const { return programStartTC().format(); }
  void setSourceFormat(const KLTimecodeFormat& format);
  // The converted formats offered for the source format, in popup order.
  const std::vector<KLDisplayFormatChoice>& conversions() const { return conversions_; }
  // The chosen conversion, or -1 without one.
  qint64 conversionIndex() const { return conversionIndex_; }
  void setConversionIndex(qint64 index);

  const std::vector<TapeLine>& tape() const { return tape_; }
  void addToTape(std::int32_t frames);
  void removeTapeLine(std::size_t line);
  std::int64_t tapeTotalFrames() const;
  // The tape as text: one line each ("+ 00:00:02:00  (48)"), then the total.
  QString tapeText() const;

  void restore(const KLUserDefaults& defaults);
  void store(KLUserDefaults& defaults) const;

  // The text of a timecode read in another format: its digits kept.
  static KLTimecode reexpressed(const KLTimecode& tc, const KLTimecodeFormat& format);
  // A duration of `frames` (negative for one taken away) read in another
  // format with its digits kept; whole days count on.
  static std::int32_t reexpressedDuration(std::int32_t frames, const KLTimecodeFormat& from, const KLTimecodeFormat& to);

 private:
  void setTape(const std::vector<TapeLine>& tape);
  void chooseConversion(qint64 index);

  std::shared_ptr<KLTimecodeConverter> converter_;
  KLTimecode sourceIn_;
  KLTimecode sourceOut_;
  std::vector<KLDisplayFormatChoice> conversions_;
  qint64 conversionIndex_ = -1;
  std::vector<TapeLine> tape_;
  KLUndoManager undo_;
};
