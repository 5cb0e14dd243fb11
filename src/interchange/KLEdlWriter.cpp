/*
 * Writes editor notes as an edit decision list in one of two forms: events with locators, or
 * one-frame events with marker comments. Both sort the notes into timeline order, let refusal()
 * reject the whole list before any text is built, then write the title and FCM lines and the
 * events, while gathering the labels of notes that lose something for the warnings. write() merges
 * notes that start on the same frame into one event and trims events so that they do not overlap.
 * writeMarkerComments() gives each note its own event. Text passes through an ASCII conversion
 * that remembers whether it changed anything.
 */
#include "KLEdlWriter.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>

namespace {

const QLatin1String kEnd("\r\n");

// A timecode of a locator: colons only, as readers' locator patterns take
// them; the FCM line says how the labels count.
QString locatorTimecode(const KLTimecode& tc) {
  // Event lines keep the separators that timecodeText() gives; just the locators are rewritten, so
  // 01:00:00;02 becomes 01:00:00:02 here.
  return KLNotesExport::timecodeText(tc).replace(QLatin1Char(';'), QLatin1Char(':'));
}

// The error for a timecode an EDL cannot hold, or nothing. `exclusive`: an
// out point, which may be the first frame after the day.
std::optional<QString> outsideTheDay(const QString& label, const char* what, const KLTimecode& tc, bool exclusive) {
  // At 25 frames a second a day has 2,160,000 frames: an in point may be at most frame 2,159,999,
  // while an out point may also be 2,160,000, because it names the frame after the last one used.
  const std::int32_t day = tc.format().framesPerDay();
  const std::int32_t frames = tc.framesSinceZero();
  if (frames >= 0 && (frames < day || (exclusive && frames == day))) return std::nullopt;
  return QStringLiteral("The %1 has its %2 at %3, outside one day of timecode: EDL timecodes run from 00:00:00:00 "
                       "to 23:59:59.")
      .arg(label, QLatin1String(what), KLNotesExport::timecodeText(tc));
}

// "1 note overlaps ...: note 1 (a)." or "3 notes overlap ...: note 1 (a), note 4 (b).": the
// sentence for one note or for several, with the count as %1 and the notes as %2.
QString listWarning(const QStringList& labels, const QString& one, const QString& several) {
  return (labels.size() == 1 ? one : several)
      .arg(KLNotesExport::countOfNotes(labels.size()), labels.join(QStringLiteral(", ")));
}

// Why `notes` cannot be written as an EDL: the first note without an in
// point, ending before it starts or outside one day; nothing when all can.
std::optional<QString> refusal(const KLEditorNoteList& notes) {
  // Stops at the first note that cannot be written. The index passed to noteLabel() is the
  // position in the list as given, which both callers have already put in timeline order; the
  // warnings number the notes the same way.
  for (qsizetype i = 0; i < notes.size(); ++i) {
    const KLEditorNote& note = *notes[i];
    const QString label = KLNotesExport::noteLabel(i, note);
    const auto in = note.pgmInTC();
    if (!in) return QStringLiteral("The %1 has no program in point: an EDL event needs one.").arg(label);
    const auto out = note.pgmOutTC();
    // An out point on the in point passes: both writers make such a note one frame long and say so
    // in a warning.
    if (out && out->framesSinceZero() < in->framesSinceZero())
      return QStringLiteral("The %1 ends before it starts: its out point %2 comes before its in point %3.")
          .arg(label, KLNotesExport::timecodeText(*out), KLNotesExport::timecodeText(*in));
    std::optional<QString> outside = outsideTheDay(label, "program in point", *in, false);
    if (!outside && out) outside = outsideTheDay(label, "program out point", *out, true);
    // The source out point is not looked at here, since write() puts the source in point plus the
    // event's length in its place.
    if (!outside && note.sourceInTC()) outside = outsideTheDay(label, "source in point", *note.sourceInTC(), false);
    if (outside) return outside;
  }
  return std::nullopt;
}

// Gives each source name a reel of its own.
class ReelNames {
 public:
  // The reel of a source, and whether it had to be shortened or changed to
  // stay apart from another source's.
  QString reelFor(const QString& sourceName, bool* shortened) {
    // Names that differ only in their spacing are one source and share a reel. Names that differ
    // in case are two sources, although both give the same reel before a suffix is added.
    const QString source = sourceName.simplified();
    *shortened = false;
    if (source.isEmpty()) return QStringLiteral("AX");
    // Returns with `shortened` false even for a reel that was cut, so that the caller lists each
    // changed name once, at its first use.
    if (const auto known = reelOfSource_.constFind(source); known != reelOfSource_.cend()) return *known;
    const QString whole = wholeReel(source);
    QString reel = whole.left(KLEdlWriter::kMaxReel);
    // Cuts the name further to make room for the suffix, so that the result keeps within kMaxReel.
    // If "tape" has the reel TAPE, then "Tape" gets TAPE_2, provided that kMaxReel has room for
    // six characters. The count goes up until a free reel is found.
    for (int n = 2; sourceOfReel_.contains(reel); ++n) {
      const QString suffix = QLatin1Char('_') + QString::number(n);
      reel = whole.left(KLEdlWriter::kMaxReel - suffix.size()) + suffix;
    }
    *shortened = reel != whole;
    // Both tables have to be filled together: the first gives a source its reel again, the second
    // keeps other sources off it.
    reelOfSource_.insert(source, reel);
    sourceOfReel_.insert(reel, source);
    return reel;
  }

  // The reel characters of the whole name, before it is cut.
  static QString wholeReel(const QString& source) {
    QString reel;
    // One character out for each one that asciiText() gives: "Tape-1 (b)" becomes TAPE_1__B_.
    for (const QChar c : KLNotesExport::asciiText(source.simplified()).toUpper())
      reel += (c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_')) ? c
                                                                                                         : QLatin1Char('_');
    return reel;
  }

 private:
  // From the simplified source name to its reel.
  QHash<QString, QString> reelOfSource_;
  // From a reel to the source that holds it; the search for a free reel looks here. AX for an
  // empty name is not entered.
  QHash<QString, QString> sourceOfReel_;
};

}  // namespace

// Depends on the one name alone and knows of no other sources, so two long names with the same
// beginning get the same reel here, where write() would keep them apart through ReelNames.
QString KLEdlWriter::reelName(const QString& sourceName) {
  const QString reel = ReelNames::wholeReel(sourceName).left(kMaxReel);
  return reel.isEmpty() ? QStringLiteral("AX") : reel;
}

// Case and outer spaces do not matter, so "Title" and " title" get one colour. An empty type gets
// WHITE, which is not among the hashed colours and so stands for notes without a type. Different
// types can share a colour, as there are six.
QString KLEdlWriter::locatorColour(const QString& elementType) {
  static const char* const colours[] = {"RED", "GREEN", "BLUE", "CYAN", "MAGENTA", "YELLOW"};
  const QByteArray key = elementType.trimmed().toLower().toUtf8();
  if (key.isEmpty()) return QStringLiteral("WHITE");
  // FNV-1a: the same type gets the same colour in every run and build.
  std::uint32_t hash = 2166136261u;
  // The cast to an unsigned byte matters for UTF-8 bytes above 127: a signed char would be
  // sign-extended and give another hash on some platforms. The product wraps at 32 bits by design
  // of the hash.
  for (const char c : key) hash = (hash ^ std::uint8_t(c)) * 16777619u;
  // The type "a" hashes to 3826002220, which leaves 4 when divided by 6: MAGENTA. Reordering or
  // extending the table changes the colours of types already in use.
  return QLatin1String(colours[hash % std::size(colours)]);
}

KLNotesExportResult KLEdlWriter::write(const KLNotesExportInput& input) {
  KLNotesExportResult result;
  // The grouping below relies on this order: notes on the same frame must be neighbours, and the
  // note after a group must start later.
  const KLEditorNoteList notes = KLNotesExport::timelineOrder(input.notes);
  bool madeAscii = false;
  // The flag stays set once any text has changed, so a single warning at the end covers the whole
  // list.
  const auto ascii = [&madeAscii](const QString& text) {
    bool changed = false;
    QString out = KLNotesExport::asciiText(text, &changed);
    madeAscii = madeAscii || changed;
    return out;
  };

  // Every note first: an EDL is written whole or not at all.
  if (const auto refused = refusal(notes)) {
    result.error = *refused;
    return result;
  }

  QStringList oneFrame, cutShort, sharing, sourceLength, shortenedReels;
  ReelNames reels;
  // simplified() also turns line breaks into spaces, which keeps the title on its one line.
  QString title = ascii(input.programName.simplified());
  if (title.isEmpty()) title = QStringLiteral("UNTITLED");
  QString out = QStringLiteral("TITLE: ") + title.left(kMaxTitle) + kEnd;
  out += (input.programStart.dropFrame() ? QLatin1String("FCM: DROP FRAME") : QLatin1String("FCM: NON-DROP FRAME"));
  out += kEnd;
  out += kEnd;

  int events = 0;
  // Has no step of its own: the body ends by moving `first` to `end`, the start of the next group.
  // In points of 100, 100 and 130 give a group of two notes with `next` at 130, then a group of
  // one.
  for (qsizetype first = 0; first < notes.size();) {
    // The notes that start on this frame share the event.
    const KLTimecode recIn = *notes[first]->pgmInTC();
    qsizetype end = first;
    while (end < notes.size() && notes[end]->pgmInTC()->framesSinceZero() == recIn.framesSinceZero()) ++end;
    const std::optional<std::int32_t> next =
        end < notes.size() ? std::optional(notes[end]->pgmInTC()->framesSinceZero()) : std::nullopt;
    // One frame is the least an event may have; it stands when no note of the group has a length.
    std::int32_t recOutFrames = recIn.framesSinceZero() + 1;
    for (qsizetype i = first; i < end; ++i) {
      const KLEditorNote& note = *notes[i];
      const auto noteOut = note.pgmOutTC();
      if (!noteOut || noteOut->framesSinceZero() == recIn.framesSinceZero()) {
        oneFrame << KLNotesExport::noteLabel(i, note);
        continue;
      }
      // The longest note of the group decides. With a start of 100, outs of 120 and 150 and the
      // next group at 130, the event would end at 150 and is then cut to 130; the note ending at
      // 150 is listed as cut short, the one ending at 120 is not.
      recOutFrames = std::max(recOutFrames, noteOut->framesSinceZero());
      if (next && noteOut->framesSinceZero() > *next) cutShort << KLNotesExport::noteLabel(i, note);
    }
    // The next group starts at least one frame later, so this cannot make the event empty.
    if (next) recOutFrames = std::min(recOutFrames, *next);
    const KLTimecode recOut = recIn.withFramesSinceZero(recOutFrames);
    const std::int32_t length = recOutFrames - recIn.framesSinceZero();

    // The first note of the group gives the event its clip name, reel and source points; the
    // others keep their locators.
    const KLEditorNote& lead = *notes[first];
    // Without a source in point the record in is repeated. KLEdlReader takes equal source and
    // record in points as no source timecode, so the note reads back without one.
    KLTimecode srcIn = recIn;
    if (const auto sourceIn = lead.sourceInTC()) {
      srcIn = *sourceIn;
      if (const auto sourceOut = lead.sourceOutTC(); sourceOut && sourceOut->framesSinceZero() - sourceIn->framesSinceZero() != length)
        sourceLength << KLNotesExport::noteLabel(first, lead);
    }
    // The source side gets the length of the record side, even where the lead note's own source
    // out says otherwise; that case was put on the list just above.
    const KLTimecode srcOut = srcIn.timecodeByAddingFrames(length);
    // A note is listed only if it has a value of its own that differs from the lead's. One with an
    // empty name and no source loses nothing by sharing the event.
    for (qsizetype i = first + 1; i < end; ++i) {
      const KLEditorNote& note = *notes[i];
      if ((!note.sourceName().simplified().isEmpty() && note.sourceName().simplified() != lead.sourceName().simplified()) ||
          (!note.elementName().simplified().isEmpty() && note.elementName().simplified() != lead.elementName().simplified()) ||
          (note.sourceInTC() && note.sourceInTC() != lead.sourceInTC()))
        sharing << KLNotesExport::noteLabel(i, note);
    }

    bool shortened = false;
    const QString reel = reels.reelFor(lead.sourceName(), &shortened);
    // Both values go into a single arg() call, so a "%2" inside a source name is not taken for the
    // second placeholder.
    if (shortened) shortenedReels << QStringLiteral("%1 as %2").arg(ascii(lead.sourceName().simplified()), reel);

    // The first event gets 1; after kMaxEventNumber events the number is 1 again. `events` itself
    // keeps the full count for the warning.
    const int number = events % kMaxEventNumber + 1;
    ++events;
    // The reel is padded to kMaxReel so that the columns after it line up. The timecodes follow in
    // the order KLEdlReader expects: source in, source out, record in, record out.
    out += QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) + QLatin1String("  ") + reel.leftJustified(kMaxReel) +
           QLatin1String(" V     C        ") + KLNotesExport::timecodeText(srcIn) + QLatin1Char(' ') +
           KLNotesExport::timecodeText(srcOut) + QLatin1Char(' ') + KLNotesExport::timecodeText(recIn) + QLatin1Char(' ') +
           KLNotesExport::timecodeText(recOut) + kEnd;
    // Written only when there is a name, and at full length, as is the source file below, which
    // keeps the source's name readable where the reel was cut.
    const QString name = ascii(lead.elementName().simplified());
    if (!name.isEmpty()) out += QLatin1String("* FROM CLIP NAME: ") + name + kEnd;
    const QString source = ascii(lead.sourceName().simplified());
    if (!source.isEmpty()) out += QLatin1String("* SOURCE FILE: ") + source + kEnd;
    // One locator for each note of the group, all at the shared in point. KLEdlReader gives the
    // event's length, name and source back to a single locator; with several on the first frame it
    // gives them to none.
    for (qsizetype i = first; i < end; ++i) {
      const KLEditorNote& note = *notes[i];
      // A note without a title shows its name instead, and without a name its type, so that the
      // locator has some text if the note has any.
      QString text = ascii(QString(note.title()).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());
      if (text.isEmpty()) text = ascii(note.elementName().simplified());
      if (text.isEmpty()) text = ascii(note.elementType().simplified());
      // Seven columns fit the longest colour, MAGENTA. When there is no text the padding would end
      // the line, so trailing spaces are cut off next.
      QString line = QLatin1String("* LOC: ") + locatorTimecode(recIn) + QLatin1Char(' ') +
                     locatorColour(note.elementType()).leftJustified(7) + QLatin1Char(' ') + text;
      while (line.endsWith(QLatin1Char(' '))) line.chop(1);
      out += line + kEnd;
    }
    out += kEnd;
    first = end;
  }

  if (madeAscii)
    result.warnings << QStringLiteral(
        "EDL files hold ASCII text only: accented letters were written without their accents, and other "
        "characters outside ASCII as \"?\".");
  if (input.programName.simplified().size() > kMaxTitle)
    result.warnings << QStringLiteral("The program name is longer than the %1 characters of an EDL title: it was cut.")
                           .arg(kMaxTitle);
  if (!oneFrame.isEmpty())
    result.warnings << listWarning(oneFrame,
                                   QStringLiteral("%1 without a length (no out point, or the out point on the in "
                                                  "point) became an event of one frame: %2."),
                                   QStringLiteral("%1 without a length (no out point, or the out point on the in "
                                                  "point) became events of one frame: %2."));
  if (!cutShort.isEmpty())
    result.warnings << listWarning(cutShort,
                                   QStringLiteral("%1 overlaps the next note: its event ends where that one starts, "
                                                  "since the events of an EDL cannot overlap (the locator stays at "
                                                  "the note's in point): %2."),
                                   QStringLiteral("%1 overlap the next note: their events end where it starts, since "
                                                  "the events of an EDL cannot overlap (the locators stay at the "
                                                  "notes' in points): %2."));
  if (!sharing.isEmpty())
    result.warnings << listWarning(sharing,
                                   QStringLiteral("%1 starts on the same frame as another note and shares its event: "
                                                  "its locator is there, but not its own clip name, source and "
                                                  "source timecodes: %2."),
                                   QStringLiteral("%1 start on the same frame as another note and share its event: "
                                                  "their locators are there, but not their own clip names, sources "
                                                  "and source timecodes: %2."));
  if (!sourceLength.isEmpty())
    result.warnings << listWarning(sourceLength,
                                   QStringLiteral("%1 had a source length different from its event's: the source out "
                                                  "point was written as the source in plus the event's length: %2."),
                                   QStringLiteral("%1 had source lengths different from their events': the source out "
                                                  "points were written as the source in plus the event's length: "
                                                  "%2."));
  // The joined names go in with the last arg(), after which no further replacement can touch a
  // percent sign in them.
  if (!shortenedReels.isEmpty())
    result.warnings << QStringLiteral("Reel names hold %1 characters: %2 were shortened or changed to keep them apart "
                                      "(the full names follow as \"* SOURCE FILE:\"): %3.")
                           .arg(kMaxReel)
                           .arg(shortenedReels.size() == 1 ? QStringLiteral("1 source name")
                                                           : QStringLiteral("%1 source names").arg(shortenedReels.size()))
                           .arg(shortenedReels.join(QStringLiteral(", ")));
  if (events > kMaxEventNumber)
    result.warnings << QStringLiteral("The list has %1 events: after event 999 the numbers start again at 001, as "
                                      "editing systems number long lists.")
                           .arg(events);
  // Titles, names and texts went through asciiText() and reels hold letters, digits and
  // underscores, so one byte for each character is enough.
  result.data = out.toLatin1();
  return result;
}

// Builds on locatorColour(), so a type gets matching colours in both forms of list. "RED" becomes
// "ResolveColorRed"; MAGENTA and WHITE are given other names, Fuchsia and Cream.
QString KLEdlWriter::markerColour(const QString& elementType) {
  const QString colour = locatorColour(elementType);
  if (colour == QLatin1String("MAGENTA")) return QStringLiteral("ResolveColorFuchsia");
  if (colour == QLatin1String("WHITE")) return QStringLiteral("ResolveColorCream");
  return QStringLiteral("ResolveColor") + colour.left(1) + colour.mid(1).toLower();
}

// Unlike write(), it does not group or trim: notes on the same frame each get an event, and
// overlapping notes keep their full length, because the length stands in the comment and not in
// the event. The clip name goes into the marker's M field. Source names and timecodes are left
// out, with a warning.
KLNotesExportResult KLEdlWriter::writeMarkerComments(const KLNotesExportInput& input) {
  KLNotesExportResult result;
  const KLEditorNoteList notes = KLNotesExport::timelineOrder(input.notes);
  if (const auto refused = refusal(notes)) {
    result.error = *refused;
    return result;
  }
  bool madeAscii = false;
  const auto ascii = [&madeAscii](const QString& text) {
    bool changed = false;
    // Line breaks become spaces, since a marker and all its fields must stand on one line.
    QString out = KLNotesExport::asciiText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified(), &changed);
    madeAscii = madeAscii || changed;
    return out;
  };
  QString title = ascii(input.programName);
  if (title.isEmpty()) title = QStringLiteral("UNTITLED");
  QString out = QStringLiteral("TITLE: ") + title.left(kMaxTitle) + kEnd;
  out += (input.programStart.dropFrame() ? QLatin1String("FCM: DROP FRAME") : QLatin1String("FCM: NON-DROP FRAME"));
  out += kEnd;
  out += kEnd;
  QStringList oneFrame, others;
  for (qsizetype i = 0; i < notes.size(); ++i) {
    const KLEditorNote& note = *notes[i];
    const KLTimecode in = *note.pgmInTC();
    // Each marker is an event of one frame at its place; its length is the
    // comment's |D:.
    const KLTimecode next = in.timecodeByAddingFrames(1);
    // refusal() has ruled out negative lengths, so zero here means no out point or one on the in
    // point. Such a note becomes "|D:1" and reads back with an out point one frame after its in.
    std::int32_t length = note.pgmOutTC() ? note.pgmOutTC()->framesSinceZero() - in.framesSinceZero() : 0;
    if (length <= 0) {
      oneFrame << KLNotesExport::noteLabel(i, note);
      length = 1;
    }
    if (!note.sourceName().isEmpty() || note.sourceInTC() || note.sourceOutTC()) others << KLNotesExport::noteLabel(i, note);
    // The reel is fixed to AX and the source columns repeat the record ones, so the event itself
    // names no source.
    out += QStringLiteral("%1").arg(i % kMaxEventNumber + 1, 3, 10, QLatin1Char('0')) + QLatin1String("  AX       V     C        ") +
           KLNotesExport::timecodeText(in) + QLatin1Char(' ') + KLNotesExport::timecodeText(next) + QLatin1Char(' ') +
           KLNotesExport::timecodeText(in) + QLatin1Char(' ') + KLNotesExport::timecodeText(next) + kEnd;
    // The space is added only after a title, so a note without one starts straight with "|C:". A
    // note titled "Check sound", named "Scene 4", of a red type and 24 frames long gives "Check
    // sound |C:ResolveColorRed |M:Scene 4 |D:24".
    QString line = ascii(note.title());
    if (!line.isEmpty()) line += QLatin1Char(' ');
    line += QLatin1String("|C:") + markerColour(note.elementType()) + QLatin1String(" |M:") + ascii(note.elementName()) +
            QLatin1String(" |D:") + QString::number(length);
    out += line + kEnd + kEnd;
  }
  if (madeAscii)
    result.warnings << QStringLiteral(
        "EDL files hold ASCII text only: accented letters were written without their accents, and other "
        "characters outside ASCII as \"?\".");
  if (!oneFrame.isEmpty())
    result.warnings << KLNotesExport::notesWarning(
        QStringLiteral("Marker comments give every marker a length: %1 without one became one frame long: %2."), oneFrame);
  if (!others.isEmpty())
    result.warnings << KLNotesExport::notesWarning(
        QStringLiteral("Marker comments have no place for source names and source timecodes: %1 had some, and they "
                       "were left out: %2."),
        others);
  // There is one event for each note here, so the number of notes is the number of events.
  if (notes.size() > kMaxEventNumber)
    result.warnings << QStringLiteral("The list has %1 events: after event 999 the numbers start again at 001, as "
                                      "editing systems number long lists.")
                           .arg(notes.size());
  result.data = out.toLatin1();
  return result;
}
