/*
 * Turns the text of an edit decision list into an imported program, or fails with a reason. read()
 * goes over the lines more than once: it settles the timecode format first, from the FCM lines or
 * the record labels, because the format decides how each timecode is read. The main pass then
 * keeps one open event, which comment lines fill in while locators and marker comments add notes.
 * The next event line or the end of the list closes that event and hands its data to a lone
 * locator on its first frame. Last, the program start is checked against the earliest note and the
 * collected warnings are put into words.
 */
#include "KLEdlReader.h"

#include "KLNotesExport.h"
#include "KLNotesImport.h"
#include "KLTextLines.h"
#include "KLWarningList.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Holds exactly one capture group, so that eventLine() can insert it four times and keep fixed
// group numbers. It checks the shape only: read() still refuses a match that timecodeFromText()
// cannot read in the list's format.
const QString kTc = QStringLiteral(R"((\d{1,2}[:;.]\d{1,2}[:;.]\d{1,2}[:;.,]\d{1,3}))");

// read() depends on the group numbers: 2 is the reel and 6 to 9 are the four timecodes. The
// optional transition length is group 5 and keeps its number when it is absent, so captured(8) is
// the record in for a cut as well as for a dissolve. A new capturing group would shift them all.
const QRegularExpression& eventLine() {
  // Number, reel, track, transition (a dissolve or wipe with its length),
  // then source in, source out, record in, record out.
  static const QRegularExpression pattern(QStringLiteral(R"(^\s*(\d{1,6})\s+(\S+)\s+(\S+)\s+(\S+)(?:\s+(\d{1,4}))?\s+)") +
                                          kTc + QStringLiteral(R"(\s+)") + kTc + QStringLiteral(R"(\s+)") + kTc +
                                          QStringLiteral(R"(\s+)") + kTc + QStringLiteral(R"(\s*$)"));
  return pattern;
}

// Works on a comment whose asterisk and outer spaces are already gone. Group 1 is the run up to
// the next space, whatever it holds, so a locator with a bad timecode still matches and read() can
// refuse it by line; group 2 is the colour and text together.
const QRegularExpression& locatorLine() {
  static const QRegularExpression pattern(QStringLiteral(R"(^LOC:\s*(\S*)\s*(.*)$)"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// The word is compared whole and without regard to case: "red" is a colour, while "REDUCE" stays
// part of the locator's text.
bool isColourWord(const QString& word) {
  static const QSet<QString> colours{QStringLiteral("RED"),    QStringLiteral("GREEN"),   QStringLiteral("BLUE"),
                                     QStringLiteral("CYAN"),   QStringLiteral("MAGENTA"), QStringLiteral("YELLOW"),
                                     QStringLiteral("WHITE"),  QStringLiteral("BLACK"),   QStringLiteral("ORANGE"),
                                     QStringLiteral("PINK"),   QStringLiteral("PURPLE"),  QStringLiteral("VIOLET")};
  return colours.contains(word.toUpper());
}

// Whether `tc` lies in the range from `in` up to `out` (`in` itself when the
// range is empty).
bool within(const KLTimecode& tc, const KLTimecode& in, const KLTimecode& out) {
  // With in 100 and out 105 the frames 100 to 104 lie within; with in and out both 100, frame 100
  // alone does.
  const std::int32_t frame = tc.framesSinceZero();
  return frame >= in.framesSinceZero() && (frame < out.framesSinceZero() || frame == in.framesSinceZero());
}

// The event that read() has open, from its own line until finishEvent(). The line index counts
// from zero and gets its 1 added when a message is made. The locators are shared pointers to notes
// that are already in the program's list, so setting a field here changes the note there.
struct Event {
  qsizetype line = 0;
  QString reel;
  KLTimecode srcIn, srcOut, recIn, recOut;
  QString clipName;
  QString sourceFile;
  // The locators at the event's first frame, for the one that takes the event.
  QList<KLEditorNotePtr> locatorsAtStart;
};

}  // namespace

namespace KLEdlReader {

bool looksLike(const QString& head) {
  // Bounds the work however long the text is: 8192 characters at most, and of those no more than
  // eight lines that are not blank.
  const QString start = head.left(8192);
  const KLTextLines lines(start);
  int looked = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines.view(i).trimmed().toString();
    if (line.isEmpty()) continue;
    if (line.startsWith(QLatin1String("TITLE:")) || line.startsWith(QLatin1String("FCM:"))) return true;
    if (eventLine().match(line).hasMatch()) return true;
    if (++looked >= 8) break;
  }
  return false;
}

std::optional<KLImportedProgram> read(const QByteArray& data, const KLTimecode& programStart, QString* error) {
  const auto fail = [&](qsizetype line, const QString& why) -> std::optional<KLImportedProgram> {
    if (error) *error = QStringLiteral("Line %1: %2").arg(line + 1).arg(why);
    return std::nullopt;
  };
  // A failure to decode has no line number, so decodedText() is given `error` directly instead of
  // going through fail().
  const std::optional<QString> text = KLNotesImport::decodedText(data, QStringLiteral("EDL"), error);
  if (!text) return std::nullopt;
  const KLTextLines lines(*text);

  KLImportedProgram program;
  KLTimecodeFormat format = programStart.format();
  std::optional<bool> dropFrame;
  QStringList warnings;
  KLWarningList laterFcm, unknownFcm, colours, shared, undated;

  // The FCM line comes before the events it counts; the first one sets the
  // format of the whole list.
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QStringView line = lines.view(i).trimmed();
    if (!line.startsWith(QLatin1String("FCM:"), Qt::CaseInsensitive)) continue;
    // Only DROP FRAME (in any spacing or case) drops labels; NON-DROP FRAME,
    // FILM, NDF and anything else count every frame.
    static const QRegularExpression separators(QStringLiteral("[\\s_-]"));
    // The first four characters are "FCM:". With case and separators gone, "Non-Drop Frame" and
    // "NON_DROP FRAME" both become NONDROPFRAME.
    QString mode = line.sliced(4).toString().toUpper();
    mode.remove(separators);
    const bool drop = mode == QLatin1String("DROPFRAME");
    if (!drop && mode != QLatin1String("NONDROPFRAME") && mode != QLatin1String("FILM") && mode != QLatin1String("NDF"))
      unknownFcm.addDistinct(QStringLiteral("\"%1\" (line %2)").arg(line.sliced(4).trimmed().left(40).toString()).arg(i + 1));
    // Unset means that no FCM line has been seen, which differs from a line that says non-drop:
    // unset lets the labels decide further down, and failing that leaves the given format as it
    // is.
    if (!dropFrame) {
      dropFrame = drop;
    } else if (*dropFrame != drop) {
      laterFcm.add(QStringLiteral("line %1").arg(i + 1));
    }
  }
  // Without an FCM line, labels written with ";" say drop-frame.
  if (!dropFrame) {
    // The first record in with a semicolon settles it and ends the search. Testing for a leading
    // digit first keeps the pattern from running on comment lines.
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QStringView line = lines.view(i).trimmed();
      if (line.isEmpty() || !line.front().isDigit()) continue;
      const QRegularExpressionMatch match = eventLine().match(line.toString());
      if (match.hasMatch() && match.captured(8).contains(QLatin1Char(';'))) {
        dropFrame = true;
        break;
      }
    }
  }
  if (dropFrame) {
    // Drop-frame labels need an NTSC rate of 30 or 60 here. A list that says DROP FRAME with a
    // start given at 25 is therefore read as 29.97 DF, while a start at 59.94 keeps its rate.
    if (*dropFrame && !(format.ntsc && (format.rate == 30 || format.rate == 60))) {
      format = KLTimecodeFormat{30, true, true};
      warnings << QStringLiteral("The EDL counts drop-frame labels (FCM: DROP FRAME): the notes are in 29.97 DF.");
    }
    // Also works the other way: a 29.97 DF start with an FCM line that says non-drop gives a 29.97
    // non-drop format.
    format.dropFrame = *dropFrame && format.ntsc && (format.rate == 30 || format.rate == 60);
  }
  // The start has to be in the same format as the notes, since their frame counts are compared
  // once all notes are read. The format is final from here on, and the timecode() helper below
  // reads with it.
  program.start = programStart.withDigitsInFormat(format);

  std::optional<Event> event;
  // Runs when the next event line has matched and once more after the last line. It has to wait
  // until then because the clip name and source file come on lines after the event, possibly after
  // the locator too. Without an open event it does nothing.
  const auto finishEvent = [&] {
    if (!event) return;
    if (event->locatorsAtStart.size() == 1) {
      const KLEditorNotePtr& note = event->locatorsAtStart.first();
      note->setPgmOutTC(event->recOut);
      if (!event->clipName.isEmpty()) note->setElementName(event->clipName);
      // The file name wins over the reel. The reels AX and BL, in either case, name no source, so
      // such an event without a file name leaves the note's source fields unset.
      const QString source = !event->sourceFile.isEmpty() ? event->sourceFile
                             : (event->reel.compare(QLatin1String("AX"), Qt::CaseInsensitive) != 0 &&
                                event->reel.compare(QLatin1String("BL"), Qt::CaseInsensitive) != 0)
                                 ? event->reel
                                 : QString();
      if (!source.isEmpty()) {
        note->setSourceName(source);
        // The source points say where the material comes from; a record
        // timecode copied as the source (no source of its own) is none.
        if (event->srcIn != event->recIn) {
          note->setSourceInTC(event->srcIn);
          note->setSourceOutTC(event->srcOut);
        }
      }
    } else if (event->locatorsAtStart.size() > 1) {
      shared.add(QStringLiteral("line %1").arg(event->line + 1));
    }
    event.reset();
  };
  const auto timecode = [&](const QString& field) { return KLNotesImport::timecodeFromText(field, format); };

  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    if (line.startsWith(QLatin1String("TITLE:"), Qt::CaseInsensitive)) {
      // The first TITLE line names the program; later ones are passed over.
      if (!program.name) program.name = line.mid(6).trimmed();
      continue;
    }
    if (line.startsWith(QLatin1String("FCM:"), Qt::CaseInsensitive)) continue;
    // Looked up before the test for a digit, so that a marker whose text starts with a number,
    // such as "2 shots |C:ResolveColorRed |M:a |D:1", is not refused as a malformed event line.
    const bool markerFields = line.contains(QLatin1String("|C:")) || line.contains(QLatin1String("|M:")) ||
                              line.contains(QLatin1String("|D:"));
    if (line.front().isDigit() && !markerFields) {
      const QRegularExpressionMatch match = eventLine().match(line);
      if (!match.hasMatch())
        return fail(i, QStringLiteral("an event line should read \"001  REEL  V  C  <source in> <source out> <record "
                                      "in> <record out>\"; found \"%1\".")
                           .arg(line.left(100)));
      // The event before must be closed while it is still held in `event`, which is overwritten
      // below.
      finishEvent();
      Event next;
      next.line = i;
      next.reel = match.captured(2);
      std::optional<KLTimecode> times[4];
      for (int field = 0; field < 4; ++field) {
        // Fields 0 to 3 are groups 6 to 9: source in, source out, record in, record out.
        times[field] = timecode(match.captured(6 + field));
        if (!times[field])
          return fail(i, QStringLiteral("\"%1\" is not a %2 timecode.")
                             .arg(match.captured(6 + field), QString::fromStdString(format.name())));
      }
      next.srcIn = *times[0];
      next.srcOut = *times[1];
      next.recIn = *times[2];
      next.recOut = *times[3];
      // Equal record points pass, as an event without length; within() then accepts its first
      // frame alone. The source points are not compared.
      if (next.recOut.framesSinceZero() < next.recIn.framesSinceZero())
        return fail(i, QStringLiteral("the event's record out %1 comes before its record in %2.")
                           .arg(match.captured(9), match.captured(8)));
      event = next;
      continue;
    }
    const bool starred = line.startsWith(QLatin1Char('*'));
    const QString comment = starred ? line.mid(1).trimmed() : line;
    if (markerFields) {
      if (!event) return fail(i, QStringLiteral("a marker comment comes before any event."));
      static const QRegularExpression field(QStringLiteral(R"(\|([CMD]):)"));
      // `markerFields` guarantees a match, so `first` is a valid position and the description is
      // whatever stands before it.
      const qsizetype first = comment.indexOf(field);
      const QString description = comment.left(first).trimmed();
      QString name, colour;
      std::optional<qint64> length;
      // Each field runs to the next one: a name may hold spaces and bars.
      QRegularExpressionMatchIterator fields = field.globalMatch(comment, first);
      QList<QRegularExpressionMatch> found;
      while (fields.hasNext()) found.append(fields.next());
      // In "text |C:ResolveColorBlue |M:name |D:24" the value of C ends where "|M:" starts, giving
      // "ResolveColorBlue" once trimmed, and D runs to the end of the comment. If a field comes
      // twice, the later value replaces the earlier.
      for (qsizetype f = 0; f < found.size(); ++f) {
        const qsizetype begin = found[f].capturedEnd(0);
        const qsizetype end = f + 1 < found.size() ? found[f + 1].capturedStart(0) : comment.size();
        const QString value = comment.mid(begin, end - begin).trimmed();
        const QChar key = found[f].captured(1).front();
        if (key == QLatin1Char('C')) {
          colour = value;
        } else if (key == QLatin1Char('M')) {
          name = value;
        } else {
          bool ok = false;
          const qint64 frames = value.toLongLong(&ok);
          // An upper limit of one day also keeps the later conversion to 32 bits within range. An
          // empty "|D:" is not a number and is refused as well.
          if (!ok || frames < 0 || frames > format.framesPerDay())
            return fail(i, QStringLiteral("a marker's duration \"|D:%1\" should be a number of frames.").arg(value));
          length = frames;
        }
      }
      if (program.notes.size() >= KLNotesImport::kMaxNotes)
        return fail(i, QStringLiteral("the EDL has more than %1 notes, more than Kinoloom takes in one import.")
                           .arg(KLNotesImport::kMaxNotes));
      auto note = std::make_shared<KLEditorNote>();
      note->setPgmInTC(event->recIn);
      // Without a duration, or with "|D:0", the note has no out point. With a record in of
      // 01:00:00:00 at 24 frames a second, "|D:24" ends it at 01:00:01:00.
      if (length && *length > 0) note->setPgmOutTC(event->recIn.timecodeByAddingFrames(std::int32_t(*length)));
      if (!name.isEmpty()) note->setElementName(name);
      if (!description.isEmpty()) note->setTitle(description);
      if (!colour.isEmpty()) colours.addDistinct(colour);
      // The note is not put among the event's locators: it has its own name and length, and
      // neither takes the event's data nor counts as sharing its first frame.
      program.notes.append(std::move(note));
      continue;
    }
    if (!starred) continue;  // M2, SPLIT, audio lines and the like
    if (comment.startsWith(QLatin1String("FROM CLIP NAME:"), Qt::CaseInsensitive)) {
      // The first clip name that is not empty counts for the event, and one before any event is
      // dropped. The 15 skipped characters are the length of "FROM CLIP NAME:".
      if (event && event->clipName.isEmpty()) event->clipName = comment.mid(15).trimmed();
      continue;
    }
    if (comment.startsWith(QLatin1String("SOURCE FILE:"), Qt::CaseInsensitive)) {
      if (event && event->sourceFile.isEmpty()) event->sourceFile = comment.mid(12).trimmed();
      continue;
    }
    const QRegularExpressionMatch locator = locatorLine().match(comment);
    if (!locator.hasMatch()) continue;
    const std::optional<KLTimecode> at = timecode(locator.captured(1));
    if (!at)
      return fail(i, QStringLiteral("a locator should read \"* LOC: 01:00:00:00 RED text\"; \"%1\" is not a %2 timecode.")
                         .arg(locator.captured(1), QString::fromStdString(format.name())));
    QString rest = locator.captured(2);
    const QString word = rest.section(QLatin1Char(' '), 0, 0);
    if (isColourWord(word)) {
      colours.addDistinct(word.toUpper());
      rest = rest.mid(word.size()).trimmed();
    }
    if (program.notes.size() >= KLNotesImport::kMaxNotes)
      return fail(i, QStringLiteral("the EDL has more than %1 notes, more than Kinoloom takes in one import.")
                         .arg(KLNotesImport::kMaxNotes));
    // Some writers give the locator in the event's source time: one that
    // falls within the source range and not the record range is moved to
    // the record side.
    KLTimecode place = *at;
    // The record range is tried first, so a locator that fits both ranges stays where it is. With
    // source 01:00:00:00 to 01:00:05:00 and record 10:00:00:00 to 10:00:05:00, a locator at
    // 01:00:02:00 moves to 10:00:02:00.
    if (event && !within(*at, event->recIn, event->recOut) && within(*at, event->srcIn, event->srcOut))
      place = event->recIn.timecodeByAddingFrames(at->framesSinceZero() - event->srcIn.framesSinceZero());
    auto note = std::make_shared<KLEditorNote>();
    note->setPgmInTC(place);
    if (!rest.isEmpty()) note->setTitle(rest);
    if (!event) undated.add(QStringLiteral("line %1").arg(i + 1));
    // Compares the moved place, so a locator written at the source in point counts as being on the
    // event's first frame too.
    if (event && place.framesSinceZero() == event->recIn.framesSinceZero()) event->locatorsAtStart.append(note);
    program.notes.append(std::move(note));
  }
  // No event line follows the last event, so it is closed here; otherwise its locator would get no
  // length, name or source.
  finishEvent();

  // Record timecodes are the program's own: a list that starts before the
  // start given starts the program at the hour of its first note.
  std::optional<std::int32_t> first;
  // The whole list is searched because events need not stand in time order. Both places that make
  // notes set the in point, so reading it here is sound.
  for (const KLEditorNotePtr& note : program.notes)
    if (!first || note->pgmInTC()->framesSinceZero() < *first) first = note->pgmInTC()->framesSinceZero();
  if (first && *first < program.start.framesSinceZero()) {
    const KLTimecode earliest = program.start.withFramesSinceZero(*first);
    // An earliest note at 09:59:50:00 with a given start of 10:00:00:00 moves the start to
    // 09:00:00:00. The warning is built before the start is replaced, as it quotes the old one.
    const KLTimecode hour = KLTimecode::timecodeWithHour(earliest.tcHour(), 0, 0, 0, format);
    warnings << QStringLiteral("The EDL's notes start at %1, before the program start %2 given: the program starts at %3.")
                    .arg(KLNotesExport::timecodeText(earliest), KLNotesExport::timecodeText(program.start),
                         KLNotesExport::timecodeText(hour));
    program.start = hour;
  }
  if (!laterFcm.isEmpty())
    warnings << laterFcm.warning(
        QStringLiteral("The EDL changes between drop-frame and non-drop labels (%1): the first FCM line counts for all."));
  if (!unknownFcm.isEmpty())
    warnings << unknownFcm.warning(
        QStringLiteral("The EDL's frame-count mode %1 is not one Kinoloom knows: its labels are read as non-drop."));
  if (!colours.isEmpty())
    warnings << colours.warning(
        QStringLiteral("The colours of the locators and markers (%1) are not kept: notes have kinds, not colours."));
  if (!shared.isEmpty())
    warnings << shared.warning(
        QStringLiteral("Several locators share the first frame of an event (%1): the event's length, clip name and "
                       "source went to none of them."));
  if (!undated.isEmpty())
    warnings << undated.warning(QStringLiteral("Locators before the first event (%1) have no event."));
  program.warnings = warnings;
  return program;
}

}  // namespace KLEdlReader
