/*
 * Checks how a list of editor notes is turned into an edit decision list, SubRip or WebVTT
 * subtitles, or Final Cut Pro XML, by comparing the bytes, warnings and errors the writers return.
 * Small helpers at the top turn literal timecodes and texts into notes and an export input, which
 * a test hands to one writer or to the format dispatcher. Most expectations are exact text, so a
 * changed space, line ending or warning order shows up as a failure. The last part goes further:
 * it runs ffmpeg and a Python OpenTimelineIO script as child processes and compares what those
 * readers find with the notes that went in.
 */
#include "interchange/KLEdlWriter.h"
#include "documents/KLEditorNotesDocument.h"
#include "interchange/KLNotesExport.h"
#include "interchange/KLSubtitleWriter.h"
#include "interchange/KLXmemlWriter.h"

#include "KLTestPrinters.h"
#include "KLTestResources.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Both the format name and the text must be valid: the results are dereferenced whether or not
// they hold a value, and EXPECT_TRUE records a bad format name without ending the call.
KLTimecode tc(const char* text, const char* format) {
  const auto sample = KLTimecode::formatNamed(format);
  EXPECT_TRUE(sample) << format;
  return *KLTimecode::timecodeWithString(QString::fromLatin1(text), sample->format());
}

// The arguments a test may leave off from the right, so that {"01:00:10;00", nullptr, "Sound"} is
// a whole note. A null time means the note has no such timecode, which is different from an out
// point equal to the in point. The times are borrowed pointers: the text behind them must stay
// alive until note() has parsed it.
struct NoteSpec {
  NoteSpec(const char* in_ = nullptr, const char* out_ = nullptr, QString type_ = {}, QString name_ = {},
           QString title_ = {}, QString source_ = {}, const char* sourceIn_ = nullptr)
      : in(in_), out(out_), type(type_), name(name_), title(title_), source(source_), sourceIn(sourceIn_) {}
  const char* in;
  const char* out;
  QString type, name, title, source;
  const char* sourceIn;
};

// Sets a timecode just when the spec gives one, so the note can reach a writer with its in or out
// point unset. The strings are set in every case and may be empty. The times are read in the given
// format, which must be that of the program start for the frame counts to agree.
KLEditorNotePtr note(const NoteSpec& spec, const char* format) {
  auto made = std::make_shared<KLEditorNote>();
  if (spec.in) made->setPgmInTC(tc(spec.in, format));
  if (spec.out) made->setPgmOutTC(tc(spec.out, format));
  if (spec.sourceIn) made->setSourceInTC(tc(spec.sourceIn, format));
  made->setElementType(spec.type);
  made->setElementName(spec.name);
  made->setTitle(spec.title);
  made->setSourceName(spec.source);
  return made;
}

// Keeps the notes in the order given and does no sorting, so a test can pass them out of timeline
// order and see the writer put them right. Fields of the input not named here, such as the default
// note length, keep their defaults.
KLNotesExportInput input(const char* start, const char* format, const QList<NoteSpec>& specs,
                         const QString& name = QStringLiteral("Pilot Episode")) {
  KLNotesExportInput made{name, tc(start, format), {}};
  for (const NoteSpec& spec : specs) made.notes.append(note(spec, format));
  return made;
}

// Takes the colour from the writer itself, so expectations built with this pin the layout of the
// line and not which colour a type gets. The colour is padded to seven columns, the length of
// MAGENTA, so the text starts in the same column for the colours used. The arg() call with several
// arguments replaces them in one pass, so a percent sign in the text is left alone.
QString locLine(const char* at, const QString& type, const QString& text) {
  return QStringLiteral("* LOC: %1 %2 %3\r\n").arg(QLatin1String(at), KLEdlWriter::locatorColour(type).leftJustified(7), text);
}

// EDL

TEST(KLEdlWriter, EventsWithClipNamesLocatorsAndPlainText) {
  // Given out of timeline order: events follow the program in points.
  const KLNotesExportInput notes = input(
      "01:00:00;00", "29.97 DF",
      {{"01:01:00;02", "01:01:02;02", "Text", "", QString::fromUtf8("Caf\u00e9 \u201cfinal\u201d \u2014 check"), "reel 7"},
       {"01:00:00;00", "01:00:05;00", "VFX", "Sky comp", "Replace sky\nwarmer grade", "A001_C002_0612AB", "14:22:10;00"},
       {"01:00:10;00", nullptr, "Sound"}});
  // Three rules show in the expected text. A source in point of 14:22:10;00 plus the program
  // length of five seconds gives the source out point 14:22:15;00. A note without an out point
  // becomes an event of one frame, 01:00:10;00 to 01:00:10;01. A note without a source in point
  // repeats its program times as source times.
  const KLNotesExportResult result = KLEdlWriter::write(notes);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  // Locators count with colons: the FCM line says they are drop-frame labels.
  const QString expected =
      QStringLiteral("TITLE: Pilot Episode\r\nFCM: DROP FRAME\r\n\r\n") +
      "001  A001_C00 V     C        14:22:10;00 14:22:15;00 01:00:00;00 01:00:05;00\r\n"
      "* FROM CLIP NAME: Sky comp\r\n"
      "* SOURCE FILE: A001_C002_0612AB\r\n" +
      locLine("01:00:00:00", "VFX", "Replace sky warmer grade") + "\r\n" +
      "002  AX       V     C        01:00:10;00 01:00:10;01 01:00:10;00 01:00:10;01\r\n" +
      locLine("01:00:10:00", "Sound", "Sound") + "\r\n" +
      "003  REEL_7   V     C        01:01:00;02 01:01:02;02 01:01:00;02 01:01:02;02\r\n" +
      "* SOURCE FILE: reel 7\r\n" +
      locLine("01:01:00:02", "Text", "Cafe \"final\" - check") + "\r\n";
  EXPECT_EQ(QString::fromLatin1(result.data), expected);
  // The order of the warnings is part of the check. Note numbers in them count along the timeline
  // and not in the order given: Sound is third in the input but second by in point, so it is note
  // 2. Having no title or element name, it is labelled by its type.
  ASSERT_EQ(result.warnings.size(), 3) << result.warnings.join("\n").toStdString();
  EXPECT_TRUE(result.warnings[0].contains("ASCII"));
  EXPECT_TRUE(result.warnings[1].contains("1 note without a length")) << result.warnings[1].toStdString();
  EXPECT_TRUE(result.warnings[1].contains("note 2 (Sound)"));
  EXPECT_TRUE(result.warnings[2].contains("A001_C002_0612AB as A001_C00")) << result.warnings[2].toStdString();
}

TEST(KLEdlWriter, DropFrameLineAndTimecodesFollowTheNativeFormat) {
  // The out points are ten frames after the start. For 59.94 DF, 00:59:59;58 plus two frames is
  // 01:00:00;00, since no labels are dropped at a minute divisible by ten, and eight more give
  // 01:00:00;08. The event line keeps the semicolon while the locator has colons throughout.
  const struct {
    const char* format;
    const char* start;
    const char* out;
    const char* fcm;
    const char* locator;
  } cases[] = {
      {"23.98 NDF", "01:00:00:00", "01:00:00:10", "FCM: NON-DROP FRAME", "01:00:00:00"},
      {"25.00", "10:00:00:00", "10:00:00:10", "FCM: NON-DROP FRAME", "10:00:00:00"},
      {"29.97 DF", "01:00:00;00", "01:00:00;10", "FCM: DROP FRAME", "01:00:00:00"},
      {"59.94 DF", "00:59:59;58", "01:00:00;08", "FCM: DROP FRAME", "00:59:59:58"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const KLNotesExportResult result = KLEdlWriter::write(input(c.start, c.format, {{c.start, c.out, "VFX"}}));
    ASSERT_TRUE(result.ok());
    // Index 2 is the blank line after the header, 3 the event and 4 its locator. No clip name or
    // source line comes between them, because these notes have neither an element name nor a
    // source.
    const QStringList lines = QString::fromLatin1(result.data).split("\r\n");
    EXPECT_EQ(lines[1], c.fcm);
    EXPECT_EQ(lines[3], QStringLiteral("001  AX       V     C        %1 %2 %1 %2").arg(c.start, c.out));
    EXPECT_EQ(lines[4] + "\r\n", locLine(c.locator, "VFX", "VFX"));
    EXPECT_TRUE(result.warnings.isEmpty());
  }
}

// Review notes overlap; the events of an EDL must not. The notes that start
// together share an event, an event ends where the next starts, and every
// note is a locator at its own in point.
TEST(KLEdlWriter, OverlappingNotesBecomeLocatorsOnEventsThatTileTheProgram) {
  // Five notes have three different in points, so three events come out. The first would end at 10
  // seconds but is cut at 2, where the next group starts. The second ends at 4, the latest out
  // point in its group, and the gap up to 20 is left without an event. Reel B002 and clip name Cue
  // 3 do not appear, because the note that leads their event has neither.
  const KLNotesExportResult result = KLEdlWriter::write(input(
      "01:00:00:00", "25.00",
      {{"01:00:00:00", "01:00:10:00", "VFX", "", "long note", "A001"},
       {"01:00:02:00", "01:00:03:00", "Text", "", "inside it"},
       {"01:00:02:00", "01:00:04:00", "Music", "Cue 3", "same frame", "B002"},
       {"01:00:02:00", nullptr, "Sound", "", "same frame, no length"},
       {"01:00:20:00", "01:00:21:00", "Text", "", "after a gap"}}));
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  const QString expected =
      QStringLiteral("TITLE: Pilot Episode\r\nFCM: NON-DROP FRAME\r\n\r\n") +
      "001  A001     V     C        01:00:00:00 01:00:02:00 01:00:00:00 01:00:02:00\r\n"
      "* SOURCE FILE: A001\r\n" +
      locLine("01:00:00:00", "VFX", "long note") + "\r\n" +
      // Shortest first: the note without a length leads, and lends nothing.
      "002  AX       V     C        01:00:02:00 01:00:04:00 01:00:02:00 01:00:04:00\r\n" +
      locLine("01:00:02:00", "Sound", "same frame, no length") + locLine("01:00:02:00", "Text", "inside it") +
      locLine("01:00:02:00", "Music", "same frame") + "\r\n" +
      "003  AX       V     C        01:00:20:00 01:00:21:00 01:00:20:00 01:00:21:00\r\n" +
      locLine("01:00:20:00", "Text", "after a gap") + "\r\n";
  EXPECT_EQ(QString::fromLatin1(result.data), expected);
  // Numbers follow the sorted order, in which notes on one frame go from shortest to longest: long
  // note is 1, the Sound note 2, the Text note 3 and the Music note 4. That is why the note given
  // third is reported as note 4.
  const QString warnings = result.warnings.join("\n");
  EXPECT_TRUE(warnings.contains("1 note overlaps the next note")) << warnings.toStdString();
  EXPECT_TRUE(warnings.contains("note 1 (long note)"));
  EXPECT_TRUE(warnings.contains("1 note starts on the same frame as another note and shares its event"));
  EXPECT_TRUE(warnings.contains("note 4 (same frame)"));
}

TEST(KLEdlWriter, LongTextsStayOnOneLineAndLongListsKeepTheirColumns) {
  // Texts that start with a keyword, and a long one: one locator line each.
  QString words;
  // Leaves a trailing space after the last word, which the writer is expected to drop; hence the
  // trimmed() in the expected locator below.
  for (int i = 0; i < 40; ++i) words += QStringLiteral("word%1 ").arg(i);
  QList<NoteSpec> specs{{"01:00:00:00", "01:00:01:00", "VFX", QString(100, 'x'), words},
                        {"01:00:01:00", "01:00:02:00", "Text", "", "FROM CLIP NAME: not a clip"}};
  KLNotesExportInput notes = input("01:00:00:00", "25.00", specs, QString(120, 'T'));
  // Each note lasts two frames and starts where the one before it ends, so none overlap or share
  // an event. With the two notes above that makes 1003 events, enough to pass the three digits of
  // the event number.
  for (int i = 0; i < 1001; ++i) {
    auto made = std::make_shared<KLEditorNote>();
    made->setPgmInTC(tc("02:00:00:00", "25.00").timecodeByAddingFrames(i * 2));
    made->setPgmOutTC(tc("02:00:00:00", "25.00").timecodeByAddingFrames(i * 2 + 2));
    made->setTitle(QStringLiteral("n%1").arg(i));
    notes.notes.append(made);
  }
  const KLNotesExportResult result = KLEdlWriter::write(notes);
  ASSERT_TRUE(result.ok());
  const QStringList lines = QString::fromLatin1(result.data).split("\r\n");
  EXPECT_EQ(lines[0], "TITLE: " + QString(70, 'T'));
  EXPECT_EQ(lines[4], "* FROM CLIP NAME: " + QString(100, 'x'));
  EXPECT_EQ(lines[5], locLine("01:00:00:00", "VFX", words.trimmed()).chopped(2));
  EXPECT_EQ(lines[8], locLine("01:00:01:00", "Text", "FROM CLIP NAME: not a clip").chopped(2));
  // Events 999, 1000 and 1001 are numbered 999, 001 and 002, in the same
  // columns.
  QStringList numbers;
  for (const QString& line : lines) {
    // In this output a line that starts with a digit is an event line; titles and notes to events
    // start with a letter or an asterisk. The width of 76 is 29 columns up to the first timecode,
    // then four timecodes of 11 with three spaces between them.
    if (line.isEmpty() || !line[0].isDigit()) continue;
    EXPECT_EQ(line.size(), 76) << line.toStdString();
    numbers << line.left(5);
  }
  ASSERT_EQ(numbers.size(), 1003);
  // Index 997 holds the 998th event. The two spaces after the number are compared as well, so a
  // number of four digits would fail here.
  EXPECT_EQ(numbers.mid(997, 5), QStringList({"998  ", "999  ", "001  ", "002  ", "003  "}));
  const QString warnings = result.warnings.join("\n");
  EXPECT_TRUE(warnings.contains("The list has 1003 events")) << warnings.toStdString();
  EXPECT_TRUE(warnings.contains("program name is longer than the 70 characters"));
}

TEST(KLEdlWriter, ReelsSourcesAndColours) {
  // A reel name is upper case, has its accents removed and other characters replaced by
  // underscores, and is cut to eight: A001_C002_0612AB ends after A001_C00. A name that is empty
  // or just spaces becomes AX.
  EXPECT_EQ(KLEdlWriter::reelName("A001_C002_0612AB"), "A001_C00");
  EXPECT_EQ(KLEdlWriter::reelName("reel 7"), "REEL_7");
  EXPECT_EQ(KLEdlWriter::reelName(QString::fromUtf8("B\u00e4nd-3")), "BAND_3");
  EXPECT_EQ(KLEdlWriter::reelName(""), "AX");
  EXPECT_EQ(KLEdlWriter::reelName("  "), "AX");
  EXPECT_EQ(KLEdlWriter::locatorColour("VFX"), KLEdlWriter::locatorColour(" vfx "));
  EXPECT_EQ(KLEdlWriter::locatorColour(""), "WHITE");
  // WHITE is kept for a note without a type: it is not among the colours accepted for these eight
  // types. Types may share a colour, so the test asks for at least three different ones rather
  // than eight.
  QSet<QString> colours;
  for (const char* type : {"Text", "VFX", "Music", "Sound", "Picture", "Color", "ADR", "Titles"})
    colours << KLEdlWriter::locatorColour(type);
  EXPECT_GE(colours.size(), 3);  // kinds are told apart
  for (const QString& colour : colours)
    EXPECT_TRUE(QStringList({"RED", "GREEN", "BLUE", "CYAN", "MAGENTA", "YELLOW"}).contains(colour));

  // Sources that would share a reel get reels of their own; a source's
  // length wins over the note's own source out point.
  const KLNotesExportResult result = KLEdlWriter::write(input(
      "01:00:00:00", "25.00",
      {{"01:00:00:00", "01:00:01:00", "VFX", "", "one", "A001C003_230512_R1AB", "10:00:00:00"},
       {"01:00:01:00", "01:00:02:00", "VFX", "", "two", "A001C003_230512_R2CD"},
       {"01:00:02:00", "01:00:03:00", "VFX", "", "three", "A001C003_230512_R1AB"}}));
  ASSERT_TRUE(result.ok());
  const QStringList lines = QString::fromLatin1(result.data).split("\r\n");
  EXPECT_EQ(lines[3].mid(5, 8), "A001C003");
  EXPECT_EQ(lines[4], "* SOURCE FILE: A001C003_230512_R1AB");
  EXPECT_EQ(lines[7].mid(5, 8), "A001C0_2");
  EXPECT_EQ(lines[8], "* SOURCE FILE: A001C003_230512_R2CD");
  EXPECT_EQ(lines[11].mid(5, 8), "A001C003");
  const QString warnings = result.warnings.join("\n");
  EXPECT_TRUE(warnings.contains("A001C003_230512_R1AB as A001C003, A001C003_230512_R2CD as A001C0_2"))
      << warnings.toStdString();

  // The source range here is five seconds and the program range one. The program length decides,
  // so the source out point is written as 10:00:01:00 instead of 10:00:05:00, and the change is
  // reported in a warning.
  KLNotesExportInput mismatch = input("01:00:00:00", "25.00", {{"01:00:00:00", "01:00:01:00", "VFX", "", "x", "", "10:00:00:00"}});
  mismatch.notes[0]->setSourceOutTC(tc("10:00:05:00", "25.00"));
  const KLNotesExportResult mended = KLEdlWriter::write(mismatch);
  ASSERT_TRUE(mended.ok());
  EXPECT_EQ(QString::fromLatin1(mended.data).split("\r\n")[3],
            "001  AX       V     C        10:00:00:00 10:00:01:00 01:00:00:00 01:00:01:00");
  ASSERT_EQ(mended.warnings.size(), 1);
  EXPECT_TRUE(mended.warnings[0].contains("source length different")) << mended.warnings[0].toStdString();
}

TEST(KLNotesExport, AsciiText) {
  // Starts as true so that the first check proves the function writes false for unchanged text,
  // rather than leaving the flag alone. It is then false going into the second call, which has to
  // set it.
  bool changed = true;
  EXPECT_EQ(KLNotesExport::asciiText("plain text\nline", &changed), "plain text\nline");
  EXPECT_FALSE(changed);
  // Accents are dropped, typographic quotes, dashes and dots get plain forms, and the sharp s
  // becomes two letters. A character with no ASCII form becomes a question mark. The no-break
  // space and the tab each become a space, which gives the two spaces at the end, whereas the
  // newline in the call above is kept.
  EXPECT_EQ(KLNotesExport::asciiText(QString::fromUtf8("\u00c9t\u00e9 \u2018x\u2019 \u2013 \u2026 Stra\u00dfe \u6f22\u00a0\t"), &changed),
            "Ete 'x' - ... Strasse ?  ");
  EXPECT_TRUE(changed);
  EXPECT_EQ(KLNotesExport::asciiText(QString::fromUtf8("\U0001F3AC")), "?");  // one character, not two halves
}

// Subtitles

TEST(KLSubtitleWriter, FramesBecomeWallClockTimeExactly) {
  // The time is the whole frame count divided by the true rate, rounded once to the nearest
  // millisecond. One frame at 23.98 is 41.7 ms, so 42; a day of labels, 2073600 frames, is
  // 86486400 ms. Adding up frames already rounded to 42 ms would be about ten minutes too long by
  // then.
  const struct {
    const char* format;
    qint64 frames;
    qint64 milliseconds;
  } cases[] = {
      {"23.98 NDF", 24, 1001},          {"23.98 NDF", 1, 42},          {"23.98 NDF", 2073600, 86486400},
      {"24.00", 24, 1000},              {"25.00", 25, 1000},           {"25.00", 1, 40},
      {"29.97 DF", 30, 1001},           {"29.97 DF", 1798, 59993},     {"29.97 DF", 17982, 599999},
      {"29.97 NDF", 107892, 3599996},   {"30.00", 1, 33},              {"59.94 DF", 60, 1001},
      {"59.94 DF", 3596, 59993},        {"59.94 DF", 1, 17},           {"50.00", 3, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.frames));
    EXPECT_EQ(KLSubtitleWriter::millisecondsForFrames(c.frames, *KLTimecode::formatNamed(c.format)), c.milliseconds);
  }
  // 3723004 ms is one hour (3600000), two minutes (120000), three seconds and 4 ms. The two
  // formats differ in the mark before the milliseconds.
  EXPECT_EQ(KLSubtitleWriter::timeText(3723004, KLSubtitleWriter::SubRip), "01:02:03,004");
  EXPECT_EQ(KLSubtitleWriter::timeText(3723004, KLSubtitleWriter::WebVtt), "01:02:03.004");
  EXPECT_EQ(KLSubtitleWriter::timeText(0, KLSubtitleWriter::WebVtt), "00:00:00.000");
}

TEST(KLSubtitleWriter, CuesFromTheProgramStart) {
  const KLNotesExportInput notes = input(
      "10:00:00:00", "25.00",
      {{"10:00:06:00", "10:00:07:05", "VFX", "", QString::fromUtf8("\u00dcberblende <i> & done")},
       {"10:00:01:00", "10:00:03:12", "Music", "Cue 1M3", "  first line\r\n\r\nfade out early  "},
       {"10:00:04:00", "10:00:05:00", "Sound"}});
  // Times count from the program start of 10:00:00:00, so 10:00:03:12 is 3 seconds and 12 of 25
  // frames, 3.480. An element name goes before the text with a colon. The Sound note has a type
  // but no text or name, so it gets no cue, and cue numbers close the gap: the VFX note is note 3
  // in the warnings but cue 2.
  const KLNotesExportResult srt = KLSubtitleWriter::write(notes, KLSubtitleWriter::SubRip);
  ASSERT_TRUE(srt.ok());
  EXPECT_EQ(QString::fromUtf8(srt.data),
            QString::fromUtf8("1\r\n00:00:01,000 --> 00:00:03,480\r\nCue 1M3: first line\r\nfade out early\r\n\r\n"
                              "2\r\n00:00:06,000 --> 00:00:07,200\r\n\u00dcberblende <\u200di> & done\r\n\r\n"));
  ASSERT_EQ(srt.warnings.size(), 3) << srt.warnings.join("\n").toStdString();
  EXPECT_TRUE(srt.warnings[0].contains("1 note without a description or element name got no subtitle: note 2 (Sound)"))
      << srt.warnings[0].toStdString();
  EXPECT_TRUE(srt.warnings[1].contains("empty lines or spaces at the start of a line: they were left out of 1 note: "
                                       "note 1 (first line fade out early)"))
      << srt.warnings[1].toStdString();
  EXPECT_TRUE(srt.warnings[2].contains("invisible joiner (U+200D) keeps it as text: note 3 (")) << srt.warnings[2].toStdString();

  // The same cues, but with plain line feeds, the required WEBVTT header and markup characters
  // written as entities. SubRip has no such escape, which is why an invisible joiner breaks up the
  // tag there.
  const KLNotesExportResult vtt = KLSubtitleWriter::write(notes, KLSubtitleWriter::WebVtt);
  ASSERT_TRUE(vtt.ok());
  EXPECT_EQ(QString::fromUtf8(vtt.data),
            QString::fromUtf8("WEBVTT\n\n1\n00:00:01.000 --> 00:00:03.480\nCue 1M3: first line\nfade out early\n\n"
                              "2\n00:00:06.000 --> 00:00:07.200\n\u00dcberblende &lt;i&gt; &amp; done\n\n"));
  EXPECT_FALSE(vtt.data.startsWith("\xef\xbb\xbf"));

  // A 29.97 DF program: the cue starts where the label minute says in real time.
  const KLNotesExportResult df = KLSubtitleWriter::write(
      input("00:59:00;02", "29.97 DF", {{"01:00:00;00", "01:10:00;00", "", "", "Hour"}}), KLSubtitleWriter::SubRip);
  ASSERT_TRUE(df.ok());
  EXPECT_TRUE(df.data.contains("00:00:59,993 --> 00:10:59,993")) << df.data.toStdString();
}

// Errors name the note and what the format needs; nothing is written.

// A note without a length lasts until the next note starts, at most the
// default length.
TEST(KLSubtitleWriter, NotesWithoutALengthLastUntilTheNextNote) {
  // An out point equal to the in point, as in D, counts as no length. E starts on the same frame
  // as D, not after it, so it does not limit D, and D gets the full default. A is stopped by B
  // after 12 frames, 480 ms.
  KLNotesExportInput notes = input("01:00:00:00", "25.00",
                                   {{"01:00:00:00", nullptr, "", "", "A"},
                                    {"01:00:00:12", "01:00:00:20", "", "", "B"},
                                    {"01:00:04:00", nullptr, "", "", "C"},
                                    {"01:00:20:00", "01:00:20:00", "", "", "D"},
                                    {"01:00:20:00", "01:00:24:00", "", "", "E"}});
  const auto cueTimes = [](const KLNotesExportResult& result) {
    QStringList times;
    for (const QString& line : QString::fromUtf8(result.data).split("\r\n"))
      if (line.contains("-->")) times << line;
    return times;
  };
  KLNotesExportResult srt = KLSubtitleWriter::write(notes, KLSubtitleWriter::SubRip);
  ASSERT_TRUE(srt.ok()) << srt.error.toStdString();
  EXPECT_EQ(cueTimes(srt), QStringList({"00:00:00,000 --> 00:00:00,480",    // up to B
                                        "00:00:00,480 --> 00:00:00,800",
                                        "00:00:04,000 --> 00:00:06,000",    // 2 seconds at most
                                        "00:00:20,000 --> 00:00:22,000",    // none starts later
                                        "00:00:20,000 --> 00:00:24,000"}));
  ASSERT_EQ(srt.warnings.size(), 1);
  EXPECT_TRUE(srt.warnings[0].contains("3 notes without a length")) << srt.warnings[0].toStdString();
  EXPECT_TRUE(srt.warnings[0].contains("at most 2 seconds: note 1 (A), note 3 (C), note 4 (D)"));

  // Half a second is 12.5 frames at 25 fps and is rounded up to 13, so C ends 520 ms after its
  // start. Default lengths are whole frames.
  notes.defaultLengthSeconds = 0.5;
  srt = KLSubtitleWriter::write(notes, KLSubtitleWriter::WebVtt);
  EXPECT_TRUE(srt.data.contains("00:00:04.000 --> 00:00:04.520")) << srt.data.toStdString();  // 13 frames
  // With so long a default, C runs until D starts, 16 seconds later: the next note still limits
  // it.
  notes.defaultLengthSeconds = 1e9;  // a setting out of range is held to 60 seconds
  srt = KLSubtitleWriter::write(notes, KLSubtitleWriter::WebVtt);
  EXPECT_TRUE(srt.data.contains("00:00:04.000 --> 00:00:20.000")) << srt.data.toStdString();
}

// Runs ffmpeg's SubRip reader and its plain-text writer: the cues as a
// viewer sees them (tags applied, style overrides hidden).
QStringList subtitlesAsShown(const QByteArray& srt, QString* error) {
  QTemporaryDir folder;
  QFile file(folder.filePath("in.srt"));
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(srt);
  // Closing flushes the buffered bytes, so ffmpeg reads the whole text.
  file.close();
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-i", file.fileName(), "-c:s", "text", "-f", "srt", "-"});
  if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
    *error = QString::fromUtf8(ffmpeg.readAllStandardError());
    return {};
  }
  QStringList cues;
  // Blocks are separated by a blank line, and the first two lines of a block are the cue number
  // and its times. What remains is the text, which may have several lines.
  for (const QString& block : QString::fromUtf8(ffmpeg.readAllStandardOutput()).split("\n\n", Qt::SkipEmptyParts)) {
    QStringList lines = block.split("\n");
    cues << lines.mid(2).join("\n");
  }
  return cues;
}

TEST(KLSubtitleWriter, SubRipTextIsNeverReadAsMarkupOrAnotherCue) {
  KL_REQUIRE(!QStandardPaths::findExecutable("ffmpeg").isEmpty(), std::string("ffmpeg"));
  // These texts try to be something else: tags and style overrides, a blockless second cue with
  // its own number and times, a line that is just a number like a cue number, and the arrow that
  // separates cue times.
  const QStringList texts = {"line <b>bold</b> {\\b1}x{\\b0} <logo> a < b > c",
                             "before\n12\n00:00:05,000 --> 00:00:06,000\nforged cue",
                             "{\\an8}{Y:i}<i>plain</i> <font color=\"red\">red</font>",
                             "7",
                             "a -> b --> c"};
  QList<NoteSpec> specs;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    // Gives two-digit seconds: the first note runs from 00 to 01 and the fifth from 08 to 09. The
    // second between notes keeps the cues apart.
    const QString in = QStringLiteral("01:00:%1:00").arg(i * 2, 2, 10, QLatin1Char('0'));
    const QString out = QStringLiteral("01:00:%1:00").arg(i * 2 + 1, 2, 10, QLatin1Char('0'));
    // The converted text is a temporary that ends with this statement, while the spec keeps a bare
    // pointer, so the times are copied to the heap.
    specs.append({strdup(in.toLatin1().constData()), strdup(out.toLatin1().constData()), "", "", texts[i]});
  }
  const KLNotesExportResult srt = KLSubtitleWriter::write(input("01:00:00:00", "25.00", specs), KLSubtitleWriter::SubRip);
  // The copies can go here because input() has already parsed them into timecodes. This comes
  // before the assertion below, which would otherwise return early and leak them. The specs' times
  // must not be read after this loop.
  for (const NoteSpec& spec : specs) {
    free(const_cast<char*>(spec.in));
    free(const_cast<char*>(spec.out));
  }
  ASSERT_TRUE(srt.ok());
  QString error;
  QStringList shown = subtitlesAsShown(srt.data, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  // The joiners that keep markup as text are still in ffmpeg's output, so they are taken out
  // before the comparison with the original texts.
  for (QString& cue : shown) cue.remove(QChar(KLSubtitleWriter::kJoiner)).remove(QLatin1Char('\r'));
  EXPECT_EQ(shown, texts);  // as many cues as notes, each with its text as typed
  ASSERT_EQ(srt.warnings.size(), 1);
  EXPECT_TRUE(srt.warnings[0].contains("5 notes")) << srt.warnings[0].toStdString();

  bool changed = true;
  EXPECT_EQ(KLSubtitleWriter::neutralSubRipLine("plain text, 12 and 3", &changed), "plain text, 12 and 3");
  EXPECT_FALSE(changed);
}

TEST(KLNotesExport, NotesAFormatCannotExpress) {
  // The error column is a part of the message, not the whole. A note is named by its title, or by
  // its type if it has no title, or by its number alone if it has neither. At 25 fps the last
  // frame of a day is 23:59:59:24, so 24:00:00:00 is the first timecode to be refused; it parses,
  // so the check is the writer's.
  const struct {
    KLNotesExportFormat format;
    NoteSpec note;
    const char* error;
  } cases[] = {
      {KLNotesExportFormat::Edl, {nullptr, "01:00:01:00", "VFX", "", "No start"}, "note 1 (No start) has no program in point"},
      {KLNotesExportFormat::Edl, {"01:00:02:00", "01:00:01:00", "", "", "Backwards"}, "note 1 (Backwards) ends before it starts"},
      {KLNotesExportFormat::FinalCutXml, {nullptr, nullptr, "VFX"}, "note 1 (VFX) has no program in point"},
      {KLNotesExportFormat::FinalCutXml, {"00:59:59:00", nullptr, "", "", "Early"}, "note 1 (Early) starts at 00:59:59:00, before the program start 01:00:00:00"},
      {KLNotesExportFormat::FinalCutXml, {"01:00:02:00", "01:00:01:00"}, "note 1 ends before it starts"},
      {KLNotesExportFormat::WebVtt, {nullptr, "01:00:02:00", "", "", "Open"}, "note 1 (Open) has no program in point"},
      {KLNotesExportFormat::SubRip, {"00:59:00:00", "01:00:02:00", "", "", "Early"}, "before the program start"},
      {KLNotesExportFormat::SubRip, {"01:00:02:00", "01:00:01:00", "", "", "Back"}, "note 1 (Back) ends before it starts"},
      {KLNotesExportFormat::Edl, {"24:00:00:00", nullptr, "", "", "Late"}, "note 1 (Late) has its program in point at 24:00:00:00, outside one day"},
      {KLNotesExportFormat::Edl, {"23:00:00:00", nullptr, "", "", "Src", "", "25:00:00:00"}, "has its source in point at 25:00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const KLNotesExportResult result = KLNotesExport::write(c.format, input("01:00:00:00", "25.00", {c.note}));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains(QLatin1String(c.error))) << result.error.toStdString();
    EXPECT_TRUE(result.data.isEmpty());
  }
}

// No notes is valid input and not an error. The formats with a header still write it, while SubRip
// has none and gives empty data. The name of a format must lead back to that format whatever its
// case, and an unknown name gives no format.
TEST(KLNotesExport, EmptyDocumentsGiveEmptyFiles) {
  const KLNotesExportInput none = input("01:00:00:00", "25.00", {});
  EXPECT_EQ(KLNotesExport::write(KLNotesExportFormat::Edl, none).data, "TITLE: Pilot Episode\r\nFCM: NON-DROP FRAME\r\n\r\n");
  EXPECT_EQ(KLNotesExport::write(KLNotesExportFormat::SubRip, none).data, "");
  EXPECT_EQ(KLNotesExport::write(KLNotesExportFormat::WebVtt, none).data, "WEBVTT\n\n");
  const KLNotesExportResult xml = KLNotesExport::write(KLNotesExportFormat::FinalCutXml, none);
  ASSERT_TRUE(xml.ok());
  EXPECT_FALSE(xml.data.contains("<marker>"));
  for (const KLNotesExportFormat format : KLNotesExport::allFormats())
    EXPECT_EQ(KLNotesExport::formatNamed(KLNotesExport::formatName(format).toUpper()), format);
  EXPECT_FALSE(KLNotesExport::formatNamed(u"pdf"));
}

// Final Cut Pro XML: the sequence's rate and timecode, one marker per note.

TEST(KLXmemlWriter, SequenceTimecodeAndMarkers) {
  // The frame is the start counted in real frames, not label digits. One hour at 29.97 DF is
  // 108000 labels less two dropped in 54 of the 60 minutes, so 107892; 59.94 DF drops four, and
  // 216000 - 216 is 215784.
  const struct {
    const char* format;
    const char* start;
    int timebase;
    const char* ntsc;
    const char* displayFormat;
    int frame;
  } cases[] = {
      {"23.98 NDF", "01:00:00:00", 24, "TRUE", "NDF", 86400},
      {"25.00", "10:00:00:00", 25, "FALSE", "NDF", 900000},
      {"29.97 DF", "01:00:00;00", 30, "TRUE", "DF", 107892},
      {"59.94 DF", "01:00:00;00", 60, "TRUE", "DF", 215784},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const KLTimecode start = tc(c.start, c.format);
    KLNotesExportInput notes{QString::fromUtf8("R\u00e9el <1> & 2"), start, {}};
    // The times are set below as frame offsets from the start, which lets the same marker
    // positions hold at the four rates. The notes go in as point then first, and the markers must
    // come out by in point.
    auto first = note({nullptr, nullptr, "VFX", "", "Sky\r\nand <grade> & \"more\""}, c.format);
    first->setPgmInTC(start.timecodeByAddingFrames(48));
    first->setPgmOutTC(start.timecodeByAddingFrames(96));
    auto point = note({nullptr, nullptr, "Text"}, c.format);
    point->setPgmInTC(start.timecodeByAddingFrames(100));
    notes.notes = {point, first};
    const KLNotesExportResult result = KLXmemlWriter::write(notes);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.warnings.isEmpty());

    QXmlStreamReader xml(result.data);
    QMap<QString, QString> sequence;
    QList<QMap<QString, QString>> markers;
    QStringList path;
    // Follows the path of open elements. A new marker map is added when its element opens, before
    // the text of its children arrives. Text between tags that is just white space is skipped,
    // except a lone carriage return, which can come as a piece of its own. Since XML parsers turn
    // a literal CR LF into LF, the CR survives because it was written as a character reference.
    while (!xml.atEnd()) {
      const auto token = xml.readNext();
      if (token == QXmlStreamReader::StartElement) {
        path << xml.name().toString();
        if (path.join(QLatin1Char('/')) == "xmeml/sequence/marker") markers.append(QMap<QString, QString>());
      } else if (token == QXmlStreamReader::EndElement) {
        path.removeLast();
      } else if (token == QXmlStreamReader::Characters && !(xml.isWhitespace() && xml.text() != u"\r")) {
        const QString at = path.join('/');
        if (at.startsWith("xmeml/sequence/marker/")) {
          // Appends, as the reader may hand over one element's text in several pieces.
          markers.last()[path.last()] += xml.text().toString();
        } else {
          sequence[at] += xml.text().toString();
        }
      }
    }
    // The loop also ends at a parse error, with the maps partly filled, so this has to come before
    // they are compared.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(sequence["xmeml/sequence/name"], QString::fromUtf8("R\u00e9el <1> & 2"));
    EXPECT_EQ(sequence["xmeml/sequence/rate/timebase"], QString::number(c.timebase));
    EXPECT_EQ(sequence["xmeml/sequence/timecode/rate/timebase"], QString::number(c.timebase));
    EXPECT_EQ(sequence["xmeml/sequence/timecode/rate/ntsc"], c.ntsc);
    EXPECT_EQ(sequence["xmeml/sequence/timecode/displayformat"], c.displayFormat);
    EXPECT_EQ(sequence["xmeml/sequence/timecode/frame"], QString::number(c.frame));
    EXPECT_EQ(sequence["xmeml/sequence/timecode/string"], c.start);
    // The last marker is at frame 100 and has no out point, so the sequence needs 101 frames to
    // contain it. In the file such a marker has an out of -1.
    EXPECT_EQ(sequence["xmeml/sequence/duration"], "101");
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[0], (QMap<QString, QString>{{"name", "VFX"}, {"comment", "Sky\r\nand <grade> & \"more\""},
                                                  {"in", "48"}, {"out", "96"}}));
    EXPECT_EQ(markers[1], (QMap<QString, QString>{{"name", "Text"}, {"in", "100"}, {"out", "-1"}}));
  }
}

TEST(KLXmemlWriter, SaysWhatMarkersCannotCarry) {
  // The first note has an element name and the second a source, for which a marker has no place,
  // so two notes are reported. The bell character is not allowed in XML 1.0; it is dropped from
  // the comment and reported in a warning of its own.
  const KLNotesExportResult result = KLXmemlWriter::write(input(
      "01:00:00:00", "25.00",
      {{"01:00:00:00", "01:00:01:00", "VFX", "Sky comp"},
       {"01:00:02:00", "01:00:03:00", "VFX", "", "", "A001", "10:00:00:00"},
       {"01:00:04:00", nullptr, "Text", "", QString("bell\x07")}}));
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.warnings.size(), 2);
  EXPECT_TRUE(result.warnings[0].contains("2 notes")) << result.warnings[0].toStdString();
  EXPECT_TRUE(result.warnings[1].contains("Control characters"));
  EXPECT_TRUE(result.data.contains("<comment>bell</comment>"));
}

// The document's notes and the file written.

TEST(KLNotesExport, DocumentWritesItsNotesAtomically) {
  QTemporaryDir folder;
  KLEditorNotesDocument document;
  document.setProgramName("Ep 1");
  document.setProgramStartTC(tc("01:00:00:00", "25.00"));
  document.setEditorNotes({note({"01:00:10:00", "01:00:11:00", "VFX", "", "second"}, "25.00"),
                           note({"01:00:00:00", "01:00:01:00", "VFX", "", "first"}, "25.00")});
  const QString path = folder.filePath("ep1.srt");
  KLError error;
  QStringList warnings;
  // Reads the notes anew at each call, so the note appended later is part of the second export.
  const auto all = [&document] { return KLNotesExport::inputFor(document, document.editorNotes()); };
  ASSERT_TRUE(KLNotesExport::writeFile(path, KLNotesExportFormat::SubRip, all(), &error, &warnings));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  EXPECT_TRUE(written.startsWith("1\r\n00:00:00,000 --> 00:00:01,000\r\nfirst\r\n"));
  file.close();

  // A note the format cannot express: the error says so, the file is kept.
  document.appendEditorNote(note({"01:00:20:00", "01:00:19:00", "", "", "backwards"}, "25.00"));
  // The general message names the format, and the recovery suggestion carries the writer's reason.
  // Reading the bytes again shows that a refused export leaves the earlier file as it was.
  EXPECT_FALSE(KLNotesExport::writeFile(path, KLNotesExportFormat::SubRip, all(), &error, &warnings));
  EXPECT_EQ(error.description, "The notes could not be exported as SubRip Subtitles (.srt).");
  EXPECT_TRUE(error.recoverySuggestion.contains("note 3 (backwards) ends before it starts"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), written);
  file.close();

  // The list of notes is empty on purpose: with the backwards note in it, the export would fail
  // before the path was tried. Here the folder does not exist, so the error is about writing and
  // names the file.
  EXPECT_FALSE(KLNotesExport::writeFile(folder.filePath("missing/x.edl"), KLNotesExportFormat::Edl,
                                        KLNotesExport::inputFor(document, {}), &error, &warnings));
  EXPECT_TRUE(error.description.contains("x.edl")) << error.description.toStdString();
}

// Reads an export back with OpenTimelineIO's own readers (strict: an
// overlapping or inconsistent event fails the read) and gives what it found,
// as JSON: for an EDL each locator's timecode digits and text, for Final Cut
// Pro XML the sequence start and each marker's frame, name and comment.
QJsonArray readWithOpenTimelineIO(const QString& path, const char* kind, const KLTimecode& format, QString* error) {
  // With -c, the first argument after the script is sys.argv[1]. The result for an EDL is a list
  // of pairs; for XML the first entry is the start frame as a plain number and the markers follow
  // as lists of three, so callers have to skip entry 0. The False asks for timecode digits with
  // colons, also at drop-frame rates.
  static const QString script = QStringLiteral(R"(
import json, sys
import opentimelineio as otio
from opentimelineio import opentime
path, kind, rate = sys.argv[1], sys.argv[2], float(sys.argv[3])
found = []
if kind == "edl":
    timeline = otio.adapters.read_from_file(path, adapter_name="cmx_3600", rate=rate)
    for track in timeline.tracks:
        for item in track:
            for marker in getattr(item, "markers", []):
                found.append([opentime.to_timecode(marker.marked_range.start_time, rate, False), marker.name])
else:
    timeline = otio.adapters.read_from_file(path, adapter_name="fcp_xml")
    found.append(timeline.global_start_time.to_frames())
    for marker in timeline.tracks.markers:
        found.append([marker.marked_range.start_time.to_frames(), marker.name,
                      marker.metadata.get("fcp_xml", {}).get("comment", "")])
print(json.dumps(found))
)");
  // NTSC rates are the nominal rate times 1000/1001, so 30 becomes 29.97002997. Seventeen digits
  // carry the double through the command line without loss.
  const double rate = format.ntsc() ? format.tcRate() * 1000.0 / 1001.0 : format.tcRate();
  QProcess python;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("PYTHONPATH", klOtioFolder());
  python.setProcessEnvironment(environment);
  python.start("python3", {"-c", script, path, QString::fromLatin1(kind), QString::number(rate, 'g', 17)});
  if (!python.waitForFinished(120000) || python.exitCode() != 0) {
    *error = QString::fromUtf8(python.readAllStandardError());
    return {};
  }
  return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Writes `data` to `path` and gives the path.
QString writtenTo(const QString& path, const QByteArray& data) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  EXPECT_EQ(file.write(data), data.size());
  return path;
}

// Every export of notes that overlap, share frames, cross drop-frame
// minutes, carry hostile texts and long sources, at every rate: the readers
// others wrote accept it and find every note at its frame with its text.
TEST(KLNotesExport, OpenTimelineIOReadsEveryExportAtEveryRate) {
  KL_REQUIRE_OTIO();
  QTemporaryDir folder;
  for (const KLTimecode& format : KLTimecode::allValidFormatsArray()) {
    SCOPED_TRACE(format.formatName());
    // A day's frames divided by 24 is one hour: 107892 frames at 29.97 DF, which is 01:00:00;00.
    const KLTimecode start = format.withFramesSinceZero(format.format().framesPerDay() / 24);
    KLNotesExportInput notes{"Review 3", start, {}};
    const auto add = [&](std::int32_t in, std::optional<std::int32_t> out, const QString& type, const QString& title,
                         const QString& source = {}) {
      auto note = std::make_shared<KLEditorNote>();
      note->setPgmInTC(start.timecodeByAddingFrames(in));
      if (out) note->setPgmOutTC(start.timecodeByAddingFrames(*out));
      note->setElementType(type);
      note->setTitle(title);
      note->setSourceName(source);
      if (!source.isEmpty()) note->setSourceInTC(format.withFramesSinceZero(format.format().framesPerDay() / 2));
      notes.notes.append(note);
    };
    // A nominal minute. At 29.97 DF it is 1800 frames, and the first minute of the hour has that
    // many, so a note from 1799 to 1801 runs from 01:00:59;29 to 01:01:00;03 and crosses the
    // dropped labels ;00 and ;01.
    const std::int32_t minute = format.tcRate() * 60;
    add(0, 48, "VFX", "Replace sky\nwarmer grade");
    add(10, 20, "Text", "overlaps the first");
    add(10, std::nullopt, "Sound", "LOC: 01:00:00:00 RED not a locator");
    add(minute - 1, minute + 1, "Music", "M2 FROM CLIP NAME: across a minute");
    // This source and the next one have the same first eight characters and the notes overlap, so
    // their reels must be told apart while the first event is cut short.
    add(10 * minute, 10 * minute + 5, "VFX", QString(300, 'w'), "A001C003_230512_R1AB");
    add(10 * minute + 2, 10 * minute + 3, "VFX", "second source", "A001C003_230512_R2CD");
    add(20 * minute, std::nullopt, "Text", "   leading spaces and <b>markup</b> & more");

    // EDL: each note a locator, its digits those of the program in point.
    const KLNotesExportResult edl = KLEdlWriter::write(notes);
    ASSERT_TRUE(edl.ok()) << edl.error.toStdString();
    QString error;
    QJsonArray found = readWithOpenTimelineIO(writtenTo(folder.filePath("notes.edl"), edl.data), "edl", format, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString() << edl.data.toStdString();
    QStringList read, expected;
    for (const auto& locator : found) read << locator[0].toString() + " " + locator[1].toString();
    for (const auto& note : notes.notes) {
      // Repeats what an EDL does to a text: one line, single spaces, none at the ends, ASCII
      // characters.
      const QString text = KLNotesExport::asciiText(QString(note->title()).replace('\n', ' ').simplified());
      expected << KLNotesExport::timecodeText(*note->pgmInTC()).replace(';', ':') + " " + text;
    }
    // Both lists are sorted, as the order of notes that share a frame is not what is being
    // checked. Duplicates and lost notes still show.
    read.sort();
    expected.sort();
    EXPECT_EQ(read, expected);

    // Final Cut Pro XML: the sequence start, and each note a marker at its
    // frame from the start with its type and text.
    const KLNotesExportResult xml = KLXmemlWriter::write(notes);
    ASSERT_TRUE(xml.ok()) << xml.error.toStdString();
    found = readWithOpenTimelineIO(writtenTo(folder.filePath("notes.xml"), xml.data), "xml", format, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found[0].toInteger(), start.framesSinceZero());
    read.clear();
    expected.clear();
    // Starts at 1 because entry 0 is the sequence start. Unlike the EDL, the texts are compared
    // unchanged, with their newline and leading spaces.
    for (qsizetype i = 1; i < found.size(); ++i)
      read << QStringLiteral("%1 %2 [%3]").arg(found[i][0].toInteger()).arg(found[i][1].toString(), found[i][2].toString());
    for (const auto& note : notes.notes)
      expected << QStringLiteral("%1 %2 [%3]")
                      .arg(KLNotesExport::framesFromStart(start, *note->pgmInTC()))
                      .arg(note->elementType(), note->title());
    read.sort();
    expected.sort();
    EXPECT_EQ(read, expected);
  }
}

}  // namespace
