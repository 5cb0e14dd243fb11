#include "documents/KLEditorNote.h"
#include "platform/KLLog.h"

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

namespace {

KLTimecode ndf(const char* text) { return KLTimecode::timecodeWithString(std::string_view(text), 24, true, false).value(); }
KLTimecode df(const char* text) { return KLTimecode::timecodeWithString(std::string_view(text), 30, true, true).value(); }

std::shared_ptr<KLTimecodeConverter> pulldown() {
  auto converter = std::make_shared<KLTimecodeConverter>();
  converter->setNativePgmStartTC(ndf("01:00:00:00"));
  converter->setDisplayPgmStartTC(df("01:00:00:00"));
  return converter;
}

TEST(KLEditorNote, DurationAndItsSetter) {
  auto note = std::make_shared<KLEditorNote>();
  EXPECT_FALSE(note->duration());  // no out point
  note->setPgmOutTC(ndf("01:00:01:00"));
  EXPECT_EQ(note->duration()->framesSinceZero(), 86424);  // an absent in point counts as frame 0
  note->setPgmInTC(ndf("01:00:00:00"));
  EXPECT_EQ(note->duration()->framesSinceZero(), 24);
  EXPECT_EQ(note->duration()->stringValue(), "00:00:01:00");
  note->setDuration(KLTimecode::timecodeWithFramesSinceZero(48, 25, false, false));  // its format is not looked at
  EXPECT_EQ(note->pgmOutTC(), ndf("01:00:02:00"));
  EXPECT_EQ(note->pgmInTC(), ndf("01:00:00:00"));
  note->setPgmOutTC(ndf("00:59:59:23"));
  EXPECT_EQ(note->duration()->framesSinceZero(), -1);
  EXPECT_EQ(note->duration()->stringValue(), "00:00:00:-1");
  note->setPgmInTC(std::nullopt);
  note->setDuration(ndf("00:00:01:00"));
  EXPECT_FALSE(note->pgmOutTC());  // no in point: no out point
}

// Sorting reads notes' timecodes directly; the order is the one their
// values give, absent timecodes first, in both directions.
TEST(KLEditorNote, SortOrderReadDirectlyAgreesWithValues) {
  std::vector<std::shared_ptr<KLEditorNote>> notes;
  for (const auto& [in, out] : std::vector<std::pair<const char*, const char*>>{
           {"01:00:00:00", "01:00:01:00"}, {"01:00:00:00", "01:00:00:12"}, {nullptr, "01:00:02:00"},
           {"00:59:59:23", nullptr}, {nullptr, nullptr}, {"01:00:03:00", "01:00:03:00"}}) {
    auto note = std::make_shared<KLEditorNote>();
    if (in) note->setPgmInTC(ndf(in));
    if (out) note->setPgmOutTC(ndf(out));
    note->setSourceInTC(note->pgmOutTC());
    notes.push_back(note);
  }
  for (const QString& key : {KLEditorNote::Keys::pgmInTC, KLEditorNote::Keys::pgmOutTC, KLEditorNote::Keys::duration,
                             KLEditorNote::Keys::sourceInTC, KLEditorNote::Keys::sourceOutTC}) {
    for (const bool ascending : {true, false}) {
      const KLSortDescriptor order = KLEditorNote::sortDescriptorForKey(key, ascending);
      for (const auto& a : notes)
        for (const auto& b : notes)
          EXPECT_EQ(order.compareObjects(*a, *b), order.compareValues(a->valueForKey(key), b->valueForKey(key)))
              << key.toStdString() << (ascending ? " ascending" : " descending");
    }
  }
  const KLSortDescriptor byIn = KLEditorNote::sortDescriptorForKey(KLEditorNote::Keys::pgmInTC);
  EXPECT_EQ(byIn.compareObjects(*notes[4], *notes[3]), -1);  // absent first
  EXPECT_EQ(byIn.compareObjects(*notes[0], *notes[1]), 0);
}

TEST(KLEditorNote, ConvertedValuesThroughTheWindowsConverter) {
  auto note = std::make_shared<KLEditorNote>();
  note->setPgmInTC(ndf("01:00:00:00"));
  note->setPgmOutTC(ndf("01:00:01:00"));
  EXPECT_EQ(note->convertedPgmInTC(), note->pgmInTC());  // no converter
  EXPECT_EQ(note->convertedDuration(), note->duration());
  note->setTimecodeConverter(pulldown());
  EXPECT_EQ(note->convertedPgmInTC()->stringValue(), "01:00:00;00");
  EXPECT_EQ(note->convertedPgmOutTC()->stringValue(), "01:00:01;00");
  EXPECT_EQ(note->convertedDuration()->framesSinceZero(), 30);
  EXPECT_EQ(note->convertedDuration()->stringValue(), "00:00:01;00");
  // Setting a converted value stores it unchanged.
  note->setConvertedPgmOutTC(ndf("01:00:02:00"));
  EXPECT_EQ(note->pgmOutTC(), ndf("01:00:02:00"));
  // A timecode in another format than the converter's native start gives
  // nothing, with the converter's diagnostic.
  KLLogCapture log;
  note->setPgmInTC(KLTimecode::timecodeWithFramesSinceZero(0, 25, false, false));
  EXPECT_FALSE(note->convertedPgmInTC());
  EXPECT_EQ(log.lines().size(), 1);
}

TEST(KLEditorNote, ValidationRefusesNonNativeConvertedValues) {
  auto note = std::make_shared<KLEditorNote>();
  KLError error;
  QVariant dfValue = QVariant::fromValue(df("01:00:00:00"));
  QVariant ndfValue = QVariant::fromValue(ndf("01:00:00:00"));
  QVariant text = QStringLiteral("x");
  EXPECT_TRUE(note->validateValue(dfValue, u"convertedPgmInTC", &error));  // no converter: all pass
  note->setTimecodeConverter(pulldown());
  for (const char* key : {"convertedPgmInTC", "convertedPgmOutTC", "convertedDuration"}) {
    QVariant none;
    EXPECT_FALSE(note->validateValue(dfValue, QString::fromLatin1(key), &error)) << key;
    EXPECT_FALSE(note->validateValue(text, QString::fromLatin1(key), &error)) << key;
    EXPECT_FALSE(note->validateValue(none, QString::fromLatin1(key), &error)) << key;
    EXPECT_TRUE(note->validateValue(ndfValue, QString::fromLatin1(key), &error)) << key;
  }
  EXPECT_FALSE(note->validateValue(dfValue, u"convertedPgmInTC", &error));
  EXPECT_EQ(error.domain, "fuel");
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(error.description, "Cannot edit timecode in non-native time base.");
  EXPECT_EQ(error.recoverySuggestion, "This is probably a programming error (oops!)");
  EXPECT_TRUE(note->validateValue(dfValue, u"pgmInTC", &error));
  EXPECT_TRUE(note->validateValue(text, u"title", &error));
}

TEST(KLEditorNote, DependentKeysNotify) {
  auto note = std::make_shared<KLEditorNote>();
  auto converter = pulldown();
  note->setTimecodeConverter(converter);
  note->setPgmInTC(ndf("01:00:00:00"));
  note->setPgmOutTC(ndf("01:00:01:00"));
  QStringList heard;
  std::vector<KLObservationToken> tokens;
  for (const char* key : {"duration", "convertedPgmInTC", "convertedPgmOutTC", "convertedDuration"}) {
    const QString name = QString::fromLatin1(key);
    tokens.push_back(note->observe(name, 0, [&heard, name](const KLChange&) { heard << name; }));
  }
  converter->setDisplayPgmStartTC(KLTimecode::timecodeWithString(std::string_view("01:00:00:00"), 30, true, false).value());
  EXPECT_EQ(heard, (QStringList{"convertedPgmInTC", "convertedPgmOutTC", "convertedDuration"}));
  heard.clear();
  note->setPgmInTC(ndf("01:00:00:01"));
  EXPECT_EQ(heard, (QStringList{"duration", "convertedPgmInTC", "convertedDuration"}));
  heard.clear();
  // A new converter is followed too.
  auto other = pulldown();
  note->setTimecodeConverter(other);
  heard.clear();
  converter->setDisplayPgmStartTC(df("02:00:00:00"));
  EXPECT_TRUE(heard.isEmpty());
  other->setNativePgmStartTC(ndf("00:00:00:00"));
  EXPECT_EQ(heard.size(), 3);
}

TEST(KLEditorNote, KeyValueCoding) {
  auto note = std::make_shared<KLEditorNote>();
  note->setValueForKey(QVariant::fromValue(ndf("01:00:00:00")), u"pgmInTC");
  note->setValueForKey(QStringLiteral("VFX"), u"elementType");
  EXPECT_EQ(note->pgmInTC(), ndf("01:00:00:00"));
  EXPECT_EQ(note->valueForKey(u"elementType"), QVariant("VFX"));
  EXPECT_FALSE(note->valueForKey(u"title").isValid());
  note->setValueForKey(QVariant(), u"pgmInTC");
  EXPECT_FALSE(note->pgmInTC());
}

}  // namespace
