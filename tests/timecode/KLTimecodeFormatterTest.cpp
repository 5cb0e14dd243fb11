/*
 * Exercises the formatter that turns timecodes into field text and back, and the typing aid that
 * corrects a field while keys are pressed. A reference format decides how typed digits are read,
 * while a timecode being shown keeps its own format. Two switches alter both directions: one shows
 * the frame before the value, the other shows a plain frame count. The typing tests drive a small
 * model of a text field, which feeds each answer back in as the state for the next key.
 */
#include "platform/KLLog.h"
#include "timecode/KLTimecodeFormatter.h"

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

KLTimecode format(std::uint8_t rate, bool ntsc, bool df) { return KLTimecode::timecodeWithFramesSinceZero(0, rate, ntsc, df); }

// Only the format of fmt is used; its frame count plays no part.
KLTimecode tc(const char* text, const KLTimecode& fmt) {
  return KLTimecode::timecodeWithString(std::string_view(text), fmt.tcRate(), fmt.ntsc(), fmt.dropFrame()).value();
}

KLTimecodeFormatter formatterFor(const KLTimecode& reference) {
  KLTimecodeFormatter f;
  f.setReferenceFormatTC(reference);
  return f;
}

// Reads text and gives the result as timecode text, or the error text.
std::string read(const KLTimecodeFormatter& f, const QString& text) {
  // Three outcomes become one string. The ok flag has to be looked at first, because empty text
  // can be a successful parse without a value, shown as "none".
  const KLTimecodeParse parse = f.parseTimecode(text);
  if (!parse.ok) return "error: " + parse.error.toStdString();
  return parse.value ? parse.value->stringValue() : "none";
}

TEST(KLTimecodeFormatter, Defaults) {
  const KLTimecodeFormatter f;
  EXPECT_EQ(f.referenceFormatTC(), format(24, true, false));
  EXPECT_TRUE(f.allowsNullTC());
  EXPECT_FALSE(f.subtractFrame());
  EXPECT_FALSE(f.showAsFrameCount());
}

TEST(KLTimecodeFormatter, EmptyAndInvalidText) {
  KLTimecodeFormatter f;
  EXPECT_EQ(read(f, ""), "none");
  f.setAllowsNullTC(false);
  EXPECT_EQ(read(f, ""), "error: A timecode value is required.");
  // A single space is not empty text, so it fails as an expression instead of being reported as a
  // missing value.
  EXPECT_EQ(read(f, " "), "error: Invalid timecode expression.");
  EXPECT_EQ(read(f, "01:00:00"), "error: Invalid timecode expression.");
  // Commas are refused here, although the typing aid accepts a comma as a separator key and writes
  // a colon for it.
  EXPECT_EQ(read(f, "1,2,3,4"), "error: Invalid timecode expression.");
}

TEST(KLTimecodeFormatter, ReadsTypedText) {
  struct Case {
    KLTimecode reference;
    const char* text;
    const char* expected;
  };
  const KLTimecode fps24 = format(24, false, false), ndf2997 = format(30, true, false), df2997 = format(30, true, true),
                   df5994 = format(60, true, true);
  // Range is judged on each typed component before any normalising, so 00:60:00:00 fails instead
  // of becoming one hour. Skipped drop-frame labels are moved up to the next one that exists:
  // 29.97 DF lacks frames 00 and 01 at minute 01:01, so both read as ;02, while 59.94 DF lacks 00
  // to 03 and gives ;04. Minute 01:10 is a multiple of ten, skips nothing and stays at ;00.
  const std::vector<Case> cases = {
      {fps24, "1 2 3 4", "01:02:03:04"},
      {fps24, "01:00:00:00 and other words", "01:00:00:00"},
      {ndf2997, "01:00:00:30", "error: Timecode is out of range for 29.97 NDF."},
      {ndf2997, "01:00:00:29", "01:00:00:29"},
      {ndf2997, "24:00:00:00", "error: Timecode is out of range for 29.97 NDF."},
      {fps24, "23:59:59:23", "23:59:59:23"},
      {fps24, "24:00:00:00", "error: Timecode is out of range for 24.00."},
      {fps24, "00:60:00:00", "error: Timecode is out of range for 24.00."},
      {fps24, "00:00:60:00", "error: Timecode is out of range for 24.00."},
      {fps24, "-1:00:00:00", "error: Timecode is out of range for 24.00."},
      {fps24, "00:00:00:-1", "error: Timecode is out of range for 24.00."},
      {fps24, "99999999999:00:00:00", "error: Timecode is out of range for 24.00."},
      {df2997, "01:01:00:00", "01:01:00;02"},
      {df2997, "01:01:00:01", "01:01:00;02"},
      {df2997, "01:01:00:02", "01:01:00;02"},
      {df2997, "01:10:00:00", "01:10:00;00"},
      {df2997, "01:01:01:00", "01:01:01;00"},
      {df5994, "01:01:00:00", "01:01:00;04"},
      {df5994, "01:01:00:02", "01:01:00;04"},
      {df5994, "01:01:00:03", "01:01:00;04"},
      {df5994, "01:01:00:04", "01:01:00;04"},
      {format(24, true, true), "01:01:00:00", "01:01:00;01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(formatterFor(c.reference), QString::fromLatin1(c.text)), c.expected)
        << c.text << " at " << c.reference.formatName();
  }
  // Digits of other scripts read as their values.
  EXPECT_EQ(read(formatterFor(fps24), QStringLiteral("\u0660\u0661:\u0660\u0662:\u0660\u0663:\u0660\u0664")), "01:02:03:04");
  // A parsed value takes the reference format, whatever separators were typed.
  EXPECT_TRUE(formatterFor(df2997).parseTimecode(QStringLiteral("01:00:00:00")).value->dropFrame());
}

TEST(KLTimecodeFormatter, RefusedReferenceFormats) {
  struct Case {
    KLTimecode reference;
    const char* log;
  };
  // The setter takes these formats without complaint; the refusal shows when text is parsed, as an
  // error for the user and one log line with the raw fields.
  const std::vector<Case> refused = {
      {format(25, false, true), "rate=25, ntsc=0, dropFrame=1"},
      {format(25, true, false), "rate=25, ntsc=1, dropFrame=0"},
      {format(30, false, true), "rate=30, ntsc=0, dropFrame=1"},
      {format(48, false, false), "rate=48, ntsc=0, dropFrame=0"},
  };
  for (const auto& c : refused) {
    KLLogCapture log;
    const KLTimecodeFormatter f = formatterFor(c.reference);
    EXPECT_EQ(read(f, "01:00:00:00"), "error: Reference timecode format is invalid!");
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("KLTimecodeFormatter getObjectValue: reference TC format invalid (%1)")
                                           .arg(QString::fromLatin1(c.log))});
    // The range check comes first.
    log.clear();
    // Frame 99 is beyond the rates listed above, so the range error wins and the format is not
    // reported. Searching backwards from position 0 can match only at the start of the string,
    // which makes this a prefix test that leaves the format name open.
    EXPECT_EQ(read(f, "01:00:00:99").rfind("error: Timecode is out of range for ", 0), 0u);
    EXPECT_TRUE(log.lines().isEmpty());
  }
  for (const KLTimecode& admitted : KLTimecode::allValidFormatsArray())
    EXPECT_TRUE(KLTimecodeFormatter::isAdmittedReferenceFormat(admitted)) << admitted.formatName();
  // Admitted as a reference although allValidFormatsArray does not list it, so the two sets are
  // not the same.
  EXPECT_TRUE(KLTimecodeFormatter::isAdmittedReferenceFormat(format(24, true, true)));
}

TEST(KLTimecodeFormatter, LastFrameOfARange) {
  KLTimecodeFormatter f;
  // With this switch the value is the frame after the last one, and the text names the last one.
  // 01:00:01:00 is frame 86424, so frame 86423 is shown as 01:00:00:23, and parsing adds the frame
  // back. The two directions must stay inverse, or a value would drift by a frame at each edit.
  f.setSubtractFrame(true);
  const KLTimecode ndf = format(24, true, false);
  EXPECT_EQ(f.stringForTimecode(tc("01:00:01:00", ndf)), QStringLiteral("01:00:00:23"));
  EXPECT_EQ(f.parseTimecode(QStringLiteral("01:00:00:23")).value, tc("01:00:01:00", ndf));
  // An absent timecode has no frame to subtract and stays absent in both directions.
  EXPECT_EQ(f.stringForTimecode(std::nullopt), std::nullopt);
  EXPECT_EQ(read(f, ""), "none");
}

TEST(KLTimecodeFormatter, FrameCountMode) {
  KLTimecodeFormatter f;
  f.setShowAsFrameCount(true);
  EXPECT_TRUE(f.showAsFrameCount());
  const KLTimecode hour = tc("01:00:00:00", format(24, true, false));
  // One hour at 24 frames a second is 3600 * 24 = 86400.
  EXPECT_EQ(f.stringForTimecode(hour), QStringLiteral("86400"));
  EXPECT_EQ(f.parseTimecode(QStringLiteral("86400")).value, hour);
  // Spaces around the number are ignored, but a sign, timecode text or a number too large for 32
  // bits is refused below.
  EXPECT_EQ(f.parseTimecode(QStringLiteral(" 86400 ")).value, hour);
  EXPECT_FALSE(f.parseTimecode(QStringLiteral("-5")).ok);
  EXPECT_FALSE(f.parseTimecode(QStringLiteral("-5")).error.isEmpty());
  EXPECT_FALSE(f.parseTimecode(QStringLiteral("01:00:00:00")).ok);
  EXPECT_FALSE(f.parseTimecode(QStringLiteral("99999999999")).ok);
  // The shift applies to plain counts too: 86400 is shown as 86399 and read back as 86400.
  f.setSubtractFrame(true);
  EXPECT_EQ(f.stringForTimecode(hour), QStringLiteral("86399"));
  EXPECT_EQ(f.parseTimecode(QStringLiteral("86399")).value, hour);
  // The typing aid of frame-count mode lets digits through and nothing else.
  EXPECT_TRUE(f.isPartialStringValid("123", {3, 0}, "12", {2, 0}).accepted);
  // A refused key puts back the old text and the old insertion point, here 2.
  EXPECT_EQ(f.isPartialStringValid("12:", {3, 0}, "12", {2, 0}), KLPartialString::replace("12", 2));
  f.setShowAsFrameCount(false);
  // Leaving frame-count mode does not reset the subtraction, so the hour still shows as its
  // previous frame.
  EXPECT_EQ(f.stringForTimecode(hour), QStringLiteral("00:59:59:23"));
}

TEST(KLTimecodeFormatter, ObjectValueContract) {
  KLTimecodeFormatter f;
  EXPECT_EQ(f.stringForObjectValue(QVariant()), std::nullopt);
  // An integer in the variant is not taken for a frame count; only a KLTimecode gives text.
  EXPECT_EQ(f.stringForObjectValue(QVariant(86400)), std::nullopt);
  const KLTimecode df = tc("01:00:00;00", format(30, true, true));
  // The reference is still the default 23.98 NDF, so the semicolon comes from the value's own
  // format.
  EXPECT_EQ(f.stringForObjectValue(QVariant::fromValue(df)), QStringLiteral("01:00:00;00"));
  const KLFormatterParse parsed = f.getObjectValue(QStringLiteral("01:00:00:00"));
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.value.value<KLTimecode>(), tc("01:00:00:00", format(24, true, false)));
  const KLFormatterParse empty = f.getObjectValue(QString());
  EXPECT_TRUE(empty.ok);
  // Success with an invalid variant is how empty text says "no timecode", as opposed to a failed
  // parse.
  EXPECT_FALSE(empty.value.isValid());
  EXPECT_EQ(f.getObjectValue(QStringLiteral("x")).error, QStringLiteral("Invalid timecode expression."));
}

// A text field driven by the typing aid: keys are typed at the insertion
// point; '\b' deletes the character before it.
struct Field {
  QString text;
  qsizetype cursor = 0;

  void type(const KLTimecodeFormatter& f, const QString& keys) {
    for (const QChar key : keys) {
      QString proposed = text;
      // The range selected in the old text: empty at the insertion point for a typed key, or the
      // one character that a backspace removes.
      KLTextRange before{cursor, 0};
      qsizetype point;
      if (key == QLatin1Char('\b')) {
        // Nothing lies before the insertion point, and going on would pass position -1 to
        // remove().
        if (cursor == 0) continue;
        before = {cursor - 1, 1};
        proposed.remove(cursor - 1, 1);
        point = cursor - 1;
      } else {
        proposed.insert(cursor, key);
        point = cursor + 1;
      }
      const KLPartialString answer = f.isPartialStringValid(proposed, {point, 0}, text, before);
      // An accepted answer keeps the proposed text as it stands. Otherwise the answer's text and
      // insertion point replace both, which is also how a refused key restores the field.
      if (answer.accepted) {
        text = proposed;
        cursor = point;
      } else {
        text = answer.text;
        cursor = answer.insertionPoint;
      }
    }
  }
};

TEST(KLTimecodeFormatter, TypingAid) {
  struct Case {
    const char* keys;
    const char* shows;
    qsizetype cursor;
  };
  // Digits are grouped in pairs, so the third digit of "123" brings its own colon and the
  // insertion point lands at 4. A separator key pads the open group and starts the next with 00:
  // "123:" goes from 12:3 to 12:03:00. Once four groups are full, further digits and separators
  // change nothing.
  const std::vector<Case> cases = {
      {"1", "1", 1},
      {"12", "12", 2},
      {"123", "12:3", 4},
      {"1234", "12:34", 5},
      {"12345678", "12:34:56:78", 11},
      {"123456789", "12:34:56:78", 11},
      {"1:", "01:00", 5},
      {"1:::", "01:00:00:00", 11},
      {":", "00", 2},
      {"12:", "12:00", 5},
      {"123:", "12:03:00", 8},
      {"1234567:", "12:34:56:07", 11},
      {"123\b", "12:", 3},
      {"12345678:", "12:34:56:78", 11},
      {"1.", "01:00", 5},
      {"1,2;", "01:00:02:00", 11},
      {"1a2", "12", 2},
  };
  const KLTimecodeFormatter f;
  for (const auto& c : cases) {
    // A new field for each case, since text and insertion point carry over from key to key.
    Field field;
    field.type(f, QString::fromLatin1(c.keys));
    EXPECT_EQ(field.text, QString::fromLatin1(c.shows)) << "keys " << c.keys;
    EXPECT_EQ(field.cursor, c.cursor) << "keys " << c.keys;
  }
}

TEST(KLTimecodeFormatter, TypingAidEditsAndPastes) {
  // The arguments are the proposed text and its selection, then the old text and its selection,
  // each selection being a start and a length.
  const KLTimecodeFormatter f;
  // Pasting with other separators into an empty field.
  EXPECT_EQ(f.isPartialStringValid("01;02;03;04", {11, 0}, "", {0, 0}), KLPartialString::replace("01:02:03:04", 11));
  // A ninth digit leaves the field as it was, the insertion point where the
  // selection began.
  EXPECT_EQ(f.isPartialStringValid("12:394:56:78", {5, 0}, "12:34:56:78", {4, 0}),
            KLPartialString::replace("12:34:56:78", 4));
  // A digit typed in the middle regroups the digits; the insertion point
  // follows the typed digit.
  EXPECT_EQ(f.isPartialStringValid("129:34", {3, 0}, "12:34", {2, 0}), KLPartialString::replace("12:93:4", 4));
  // Deleting the last character is shown unchanged; deleting elsewhere regroups.
  EXPECT_TRUE(f.isPartialStringValid("12:34:", {6, 0}, "12:34:5", {6, 1}).accepted);
  // Removing the 2 leaves the digits 1, 3 and 4, which regroup as 13:4, while the insertion point
  // stays after the 1.
  EXPECT_EQ(f.isPartialStringValid("1:34", {1, 0}, "12:34", {1, 1}), KLPartialString::replace("13:4", 1));
  EXPECT_TRUE(f.isPartialStringValid("", {0, 0}, "1", {0, 1}).accepted);
}

}  // namespace
