#pragma once

// KLEditorNote: one note of an editor-notes document.
//
// A stretch of the program, from its program in point (the first frame) to
// its program out point (the first frame after it), in the document's native
// format, with what is to be done there (element type and name, a
// description called `title`) and where the material comes from (source name,
// source in and out points). Every field may be unset: absent timecodes are
// nothing, absent texts are null QStrings.
//
// Derived values, computed on every read:
// - duration: the out point moved back by the in point's frame count (a
//   timecode in the out point's format whose frame count is the length);
//   nothing without an out point; an absent in point counts as frame 0.
// - convertedPgmInTC / convertedPgmOutTC: the program points in the display
//   format of the window's converter (timecodeConverter), or the stored
//   points when no converter is set; nothing when the converter cannot
//   convert them.
// - convertedDuration: the same rule as duration, on the converted points.
// Setting a converted value stores it unchanged in the native field; the
// validation only lets native-format timecodes through for those keys while
// a converter is set ("Cannot edit timecode in non-native time base.").
//
// The four texts a search reads (element type and name, description, source
// name) are kept folded for it once first searched (foldedTextForKey), and
// folded again when they change.
//
// Observers of a derived key are told when its sources change, the
// converter's two starts included. Records are shared (std::shared_ptr); a
// note nobody observes yet may be filled on another thread.

#include "platform/KLObservable.h"
#include "platform/KLSortDescriptor.h"
#include "timecode/KLTimecode.h"
#include "timecode/KLTimecodeConverter.h"

#include <memory>
#include <optional>

class KLEditorNote : public KLObservable {
 public:
  using Timecode = std::optional<KLTimecode>;

  // The note's keys, as observers, key paths, filters and columns name them.
  struct Keys {
    static inline const QString timecodeConverter = QStringLiteral("timecodeConverter");
    static inline const QString pgmInTC = QStringLiteral("pgmInTC");
    static inline const QString pgmOutTC = QStringLiteral("pgmOutTC");
    static inline const QString sourceInTC = QStringLiteral("sourceInTC");
    static inline const QString sourceOutTC = QStringLiteral("sourceOutTC");
    static inline const QString elementType = QStringLiteral("elementType");
    static inline const QString elementName = QStringLiteral("elementName");
    static inline const QString title = QStringLiteral("title");
    static inline const QString sourceName = QStringLiteral("sourceName");
    static inline const QString duration = QStringLiteral("duration");
    static inline const QString convertedPgmInTC = QStringLiteral("convertedPgmInTC");
    static inline const QString convertedPgmOutTC = QStringLiteral("convertedPgmOutTC");
    static inline const QString convertedDuration = QStringLiteral("convertedDuration");
  };

  const KLClassDescription& classDescription() const override { return description(); }
  static const KLClassDescription& description();
  // The stored fields a user edits (what change tracking follows).
  static const QStringList& editableKeys();
  // How a list of notes sorts by one key: timecodes by frame count (unset
  // first), texts without regard to case. Nothing (an empty key path) for a
  // key that does not sort.
  static KLSortDescriptor sortDescriptorForKey(const QString& key, bool ascending = true);

  std::shared_ptr<KLTimecodeConverter> timecodeConverter() const { return converter_; }
  void setTimecodeConverter(std::shared_ptr<KLTimecodeConverter> converter);

  Timecode pgmInTC() const { return pgmIn_; }
  void setPgmInTC(const Timecode& tc);
  Timecode pgmOutTC() const { return pgmOut_; }
  void setPgmOutTC(const Timecode& tc);
  Timecode sourceInTC() const { return sourceIn_; }
  void setSourceInTC(const Timecode& tc);
  Timecode sourceOutTC() const { return sourceOut_; }
  void setSourceOutTC(const Timecode& tc);

  QString elementType() const { return elementType_; }
  void setElementType(const QString& text);
  QString elementName() const { return elementName_; }
  void setElementName(const QString& text);
  QString title() const { return title_; }
  void setTitle(const QString& text);
  QString sourceName() const { return sourceName_; }
  void setSourceName(const QString& text);

  Timecode duration() const { return lengthBetween(pgmIn_, pgmOut_); }
  // Moves the out point to the in point plus the duration's frame count, in
  // the in point's format (no in point: no out point).
  void setDuration(const Timecode& duration);

  Timecode convertedPgmInTC() const { return converted(pgmIn_); }
  Timecode convertedPgmOutTC() const { return converted(pgmOut_); }
  Timecode convertedDuration() const { return lengthBetween(convertedPgmInTC(), convertedPgmOutTC()); }
  void setConvertedPgmInTC(const Timecode& tc) { setPgmInTC(tc); }
  void setConvertedPgmOutTC(const Timecode& tc) { setPgmOutTC(tc); }
  void setConvertedDuration(const Timecode& tc) { setDuration(tc); }

  bool validateValue(QVariant& value, QStringView key, KLError* error) const override;
  const QString* foldedTextForKey(QStringView key) const override;

  // `out` moved back by `in`'s frame count: nothing without `out`, an absent
  // `in` counts as frame 0.
  static Timecode lengthBetween(const Timecode& in, const Timecode& out);

 private:
  Timecode converted(const Timecode& tc) const { return converter_ ? converter_->convertToDisplayTC(tc) : tc; }

  std::shared_ptr<KLTimecodeConverter> converter_;
  Timecode pgmIn_, pgmOut_, sourceIn_, sourceOut_;
  QString elementType_, elementName_, title_, sourceName_;
  // The searched texts folded, in that order, each made when first asked
  // for (`made` bit i) and dropped when its text changes. Text that folding
  // leaves as it is shares the text's storage.
  struct Folded {
    QString texts[4];
    unsigned made = 0;
  };
  mutable std::unique_ptr<Folded> folded_;
  void textChanged(int which) {
    if (folded_) folded_->made &= ~(1u << which);
  }
};

using KLEditorNotePtr = std::shared_ptr<KLEditorNote>;
using KLEditorNoteList = QList<KLEditorNotePtr>;
