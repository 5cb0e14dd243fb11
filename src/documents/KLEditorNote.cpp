#include "KLEditorNote.h"

#include "platform/KLPredicate.h"

const KLClassDescription& KLEditorNote::description() {
  // Built once: this is asked for at every change of every note.
  static const KLClassDescription description = [] {
    using K = Keys;
    using C = KLTimecodeConverter::Keys;
    const QString nativeStart = K::timecodeConverter + u'.' + C::nativePgmStartTC;
    const QString displayStart = K::timecodeConverter + u'.' + C::displayPgmStartTC;
    return KLClassDescription()
        .property(K::timecodeConverter, &KLEditorNote::timecodeConverter, &KLEditorNote::setTimecodeConverter)
        .property(K::pgmInTC, &KLEditorNote::pgmInTC, &KLEditorNote::setPgmInTC)
        .property(K::pgmOutTC, &KLEditorNote::pgmOutTC, &KLEditorNote::setPgmOutTC)
        .property(K::sourceInTC, &KLEditorNote::sourceInTC, &KLEditorNote::setSourceInTC)
        .property(K::sourceOutTC, &KLEditorNote::sourceOutTC, &KLEditorNote::setSourceOutTC)
        .property(K::elementType, &KLEditorNote::elementType, &KLEditorNote::setElementType)
        .property(K::elementName, &KLEditorNote::elementName, &KLEditorNote::setElementName)
        .property(K::title, &KLEditorNote::title, &KLEditorNote::setTitle)
        .property(K::sourceName, &KLEditorNote::sourceName, &KLEditorNote::setSourceName)
        .derived(K::duration, &KLEditorNote::duration, &KLEditorNote::setDuration, {K::pgmInTC, K::pgmOutTC})
        .derived(K::convertedPgmInTC, &KLEditorNote::convertedPgmInTC, &KLEditorNote::setConvertedPgmInTC,
                 {K::pgmInTC, nativeStart, displayStart})
        .derived(K::convertedPgmOutTC, &KLEditorNote::convertedPgmOutTC, &KLEditorNote::setConvertedPgmOutTC,
                 {K::pgmOutTC, nativeStart, displayStart})
        .derived(K::convertedDuration, &KLEditorNote::convertedDuration, &KLEditorNote::setConvertedDuration,
                 {K::convertedPgmInTC, K::convertedPgmOutTC});
  }();
  return description;
}

const QStringList& KLEditorNote::editableKeys() {
  static const QStringList keys = {Keys::pgmInTC,     Keys::pgmOutTC,   Keys::title,      Keys::elementName,
                                   Keys::elementType, Keys::sourceName, Keys::sourceInTC, Keys::sourceOutTC};
  return keys;
}

namespace {

// Timecodes by frame count since zero; absent ones first.
int compareTimecodes(const QVariant& a, const QVariant& b) {
  const bool x = a.isValid() && a.canConvert<KLTimecode>();
  const bool y = b.isValid() && b.canConvert<KLTimecode>();
  if (!x || !y) return x == y ? 0 : (x ? 1 : -1);
  return a.value<KLTimecode>().compare(b.value<KLTimecode>());
}

// compareTimecodes of two notes' timecodes, read with `getter`.
template <KLEditorNote::Timecode (KLEditorNote::*getter)() const>
int compareNotes(const KLObservable& a, const KLObservable& b) {
  const KLEditorNote::Timecode x = (static_cast<const KLEditorNote&>(a).*getter)();
  const KLEditorNote::Timecode y = (static_cast<const KLEditorNote&>(b).*getter)();
  if (!x || !y) return x.has_value() == y.has_value() ? 0 : (x ? 1 : -1);
  return x->compare(*y);
}

}  // namespace

KLSortDescriptor KLEditorNote::sortDescriptorForKey(const QString& key, bool ascending) {
  static const std::pair<QString, KLSortDescriptor::ObjectComparison> timecodeKeys[] = {
      {Keys::pgmInTC, &compareNotes<&KLEditorNote::pgmInTC>},
      {Keys::pgmOutTC, &compareNotes<&KLEditorNote::pgmOutTC>},
      {Keys::duration, &compareNotes<&KLEditorNote::duration>},
      {Keys::sourceInTC, &compareNotes<&KLEditorNote::sourceInTC>},
      {Keys::sourceOutTC, &compareNotes<&KLEditorNote::sourceOutTC>}};
  static const QStringList textKeys = {Keys::elementType, Keys::elementName, Keys::title, Keys::sourceName};
  for (const auto& [timecodeKey, comparison] : timecodeKeys)
    if (key == timecodeKey)
      return KLSortDescriptor(key, ascending, compareTimecodes, QStringLiteral("compare:"))
          .withObjectComparison(&description(), comparison);
  if (textKeys.contains(key)) return KLSortDescriptor::caseInsensitive(key, ascending);
  return {};
}

void KLEditorNote::setTimecodeConverter(std::shared_ptr<KLTimecodeConverter> converter) {
  changeValueForKey(Keys::timecodeConverter, [&] { converter_ = std::move(converter); });
}

void KLEditorNote::setPgmInTC(const Timecode& tc) {
  changeValueForKey(Keys::pgmInTC, [&] { pgmIn_ = tc; });
}

void KLEditorNote::setPgmOutTC(const Timecode& tc) {
  changeValueForKey(Keys::pgmOutTC, [&] { pgmOut_ = tc; });
}

void KLEditorNote::setSourceInTC(const Timecode& tc) {
  changeValueForKey(Keys::sourceInTC, [&] { sourceIn_ = tc; });
}

void KLEditorNote::setSourceOutTC(const Timecode& tc) {
  changeValueForKey(Keys::sourceOutTC, [&] { sourceOut_ = tc; });
}

void KLEditorNote::setElementType(const QString& text) {
  changeValueForKey(Keys::elementType, [&] {
    elementType_ = text;
    textChanged(0);
  });
}

void KLEditorNote::setElementName(const QString& text) {
  changeValueForKey(Keys::elementName, [&] {
    elementName_ = text;
    textChanged(1);
  });
}

void KLEditorNote::setTitle(const QString& text) {
  changeValueForKey(Keys::title, [&] {
    title_ = text;
    textChanged(2);
  });
}

void KLEditorNote::setSourceName(const QString& text) {
  changeValueForKey(Keys::sourceName, [&] {
    sourceName_ = text;
    textChanged(3);
  });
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
  if (converter_ && (key == Keys::convertedPgmInTC || key == Keys::convertedPgmOutTC || key == Keys::convertedDuration)) {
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

const QString* KLEditorNote::foldedTextForKey(QStringView key) const {
  int which = -1;
  const QString* text = nullptr;
  if (key == Keys::title) {
    which = 2;
    text = &title_;
  } else if (key == Keys::elementName) {
    which = 1;
    text = &elementName_;
  } else if (key == Keys::elementType) {
    which = 0;
    text = &elementType_;
  } else if (key == Keys::sourceName) {
    which = 3;
    text = &sourceName_;
  } else {
    return nullptr;
  }
  if (!folded_) folded_ = std::make_unique<Folded>();
  QString& folded = folded_->texts[which];
  if (!(folded_->made & (1u << which))) {
    folded = KLPredicate::foldedForSearch(*text, true, true);
    if (folded == *text) folded = *text;  // shared, not a second copy
    folded_->made |= 1u << which;
  }
  return &folded;
}
