#include "KLEditorNote.h"

const KLClassDescription& KLEditorNote::classDescription() const {
  static const KLClassDescription description =
      KLClassDescription()
          .property("timecodeConverter", &KLEditorNote::timecodeConverter, &KLEditorNote::setTimecodeConverter)
          .property("pgmInTC", &KLEditorNote::pgmInTC, &KLEditorNote::setPgmInTC)
          .property("pgmOutTC", &KLEditorNote::pgmOutTC, &KLEditorNote::setPgmOutTC)
          .property("sourceInTC", &KLEditorNote::sourceInTC, &KLEditorNote::setSourceInTC)
          .property("sourceOutTC", &KLEditorNote::sourceOutTC, &KLEditorNote::setSourceOutTC)
          .property("elementType", &KLEditorNote::elementType, &KLEditorNote::setElementType)
          .property("elementName", &KLEditorNote::elementName, &KLEditorNote::setElementName)
          .property("title", &KLEditorNote::title, &KLEditorNote::setTitle)
          .property("sourceName", &KLEditorNote::sourceName, &KLEditorNote::setSourceName)
          .derived("duration", &KLEditorNote::duration, &KLEditorNote::setDuration, {"pgmInTC", "pgmOutTC"})
          .derived("convertedPgmInTC", &KLEditorNote::convertedPgmInTC, &KLEditorNote::setConvertedPgmInTC,
                   {"pgmInTC", "timecodeConverter.nativePgmStartTC", "timecodeConverter.displayPgmStartTC"})
          .derived("convertedPgmOutTC", &KLEditorNote::convertedPgmOutTC, &KLEditorNote::setConvertedPgmOutTC,
                   {"pgmOutTC", "timecodeConverter.nativePgmStartTC", "timecodeConverter.displayPgmStartTC"})
          .derived("convertedDuration", &KLEditorNote::convertedDuration, &KLEditorNote::setConvertedDuration,
                   {"convertedPgmInTC", "convertedPgmOutTC"});
  return description;
}

void KLEditorNote::setTimecodeConverter(std::shared_ptr<KLTimecodeConverter> converter) {
  changeValueForKey(u"timecodeConverter", [&] { converter_ = std::move(converter); });
}

void KLEditorNote::setPgmInTC(const Timecode& tc) {
  changeValueForKey(u"pgmInTC", [&] { pgmIn_ = tc; });
}

void KLEditorNote::setPgmOutTC(const Timecode& tc) {
  changeValueForKey(u"pgmOutTC", [&] { pgmOut_ = tc; });
}

void KLEditorNote::setSourceInTC(const Timecode& tc) {
  changeValueForKey(u"sourceInTC", [&] { sourceIn_ = tc; });
}

void KLEditorNote::setSourceOutTC(const Timecode& tc) {
  changeValueForKey(u"sourceOutTC", [&] { sourceOut_ = tc; });
}

void KLEditorNote::setElementType(const QString& text) {
  changeValueForKey(u"elementType", [&] { elementType_ = text; });
}

void KLEditorNote::setElementName(const QString& text) {
  changeValueForKey(u"elementName", [&] { elementName_ = text; });
}

void KLEditorNote::setTitle(const QString& text) {
  changeValueForKey(u"title", [&] { title_ = text; });
}

void KLEditorNote::setSourceName(const QString& text) {
  changeValueForKey(u"sourceName", [&] { sourceName_ = text; });
}

KLEditorNote::Timecode KLEditorNote::lengthBetween(const Timecode& in, const Timecode& out) {
  if (!out) return std::nullopt;
  const std::int32_t start = in ? in->framesSinceZero() : 0;
  return out->timecodeByAddingFrames(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(start)));
}

void KLEditorNote::setDuration(const Timecode& duration) {
  const std::int32_t frames = duration ? duration->framesSinceZero() : 0;
  setPgmOutTC(pgmIn_ ? Timecode(pgmIn_->timecodeByAddingFrames(frames)) : std::nullopt);
}

bool KLEditorNote::validateValue(QVariant& value, QStringView key, KLError* error) const {
  if (converter_ && key.startsWith(u"converted")) {
    const KLTimecode& native = converter_->nativePgmStartTC();
    const bool nativeTimecode = value.metaType() == QMetaType::fromType<KLTimecode>() &&
                                value.value<KLTimecode>().hasSameFormat(native);
    if (!nativeTimecode) {
      if (error)
        *error = KLError{QStringLiteral("fuel"), 0, QStringLiteral("Cannot edit timecode in non-native time base."),
                         QStringLiteral("This is probably a programming error (oops!)")};
      return false;
    }
  }
  return KLObservable::validateValue(value, key, error);
}
