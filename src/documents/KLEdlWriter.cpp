/*
 * Turns editor notes into the bytes of a CMX 3600 edit list. write() puts the notes in timeline
 * order, writes the heading, then an event line with its comment lines per note, and notes on the
 * way what the warnings must mention. A note that cannot become an event ends the run with an
 * error and no data, because the bytes are set at the very end. The reel name and the locator
 * colour depend on nothing but the text they are given.
 */
#include "KLEdlWriter.h"

#include <QByteArray>

namespace {

const QLatin1String kEnd("\r\n");

// Appends a comment line, broken between words into lines of at most
// kMaxLine characters; continuation lines start with "* ".
void appendComment(QString& out, const QString& lead, const QString& text) {
  QString line = lead;
  QString rest = text;
  for (;;) {
    if (line.size() + rest.size() <= KLEdlWriter::kMaxLine) {
      out += line + rest;
      out += kEnd;
      return;
    }
    // The first line has less room than those after it: the lead "* FROM CLIP NAME: " takes 18
    // characters and leaves 62, while "* " leaves 78.
    const qsizetype room = KLEdlWriter::kMaxLine - line.size();
    // Searching back from index `room` itself keeps a word that ends exactly at the limit, since
    // the blank after it is not written.
    qsizetype cut = rest.lastIndexOf(QLatin1Char(' '), room);
    if (cut <= 0) cut = room;  // one word longer than the line: cut it
    out += line + rest.left(cut).trimmed();
    out += kEnd;
    rest = rest.mid(cut).trimmed();
    line = QStringLiteral("* ");
    if (rest.isEmpty()) return;
  }
}

}  // namespace

// Capitals are made once the text is ASCII, so testing for A to Z is enough: "A001C002.mov" gives
// A001C002 and "my clip" gives MY_CLIP.
QString KLEdlWriter::reelName(const QString& sourceName) {
  QString reel;
  for (const QChar c : KLNotesExport::asciiText(sourceName.simplified()).toUpper()) {
    if (reel.size() == 8) break;
    reel += (c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_')) ? c
                                                                                                       : QLatin1Char('_');
  }
  return reel.isEmpty() ? QStringLiteral("AX") : reel;
}

QString KLEdlWriter::locatorColour(const QString& elementType) {
  static const char* const colours[] = {"RED", "GREEN", "BLUE", "CYAN", "MAGENTA", "YELLOW"};
  // Trimmed and in lower case, so that "Music" and " music" share a colour. The order and number
  // of the colours count as well: changing either can give existing types other colours.
  const QByteArray key = elementType.trimmed().toLower().toUtf8();
  if (key.isEmpty()) return QStringLiteral("WHITE");
  // FNV-1a: the same type gets the same colour in every run and build.
  std::uint32_t hash = 2166136261u;
  // The cast keeps bytes from 128 up positive where char is signed; without it the hash would
  // differ between platforms. The product wraps at 32 bits, as FNV-1a expects.
  for (const char c : key) hash = (hash ^ std::uint8_t(c)) * 16777619u;
  return QLatin1String(colours[hash % std::size(colours)]);
}

KLNotesExportResult KLEdlWriter::write(const KLNotesExportInput& input) {
  KLNotesExportResult result;
  const KLEditorNoteList notes = KLNotesExport::timelineOrder(input.notes);
  bool madeAscii = false;
  const auto ascii = [&madeAscii](const QString& text) {
    bool changed = false;
    QString out = KLNotesExport::asciiText(text, &changed);
    madeAscii = madeAscii || changed;
    return out;
  };
  QStringList oneFrame;

  QString title = ascii(input.programName.simplified());
  if (title.isEmpty()) title = QStringLiteral("UNTITLED");
  QString out = QStringLiteral("TITLE: ") + title.left(kMaxTitle) + kEnd;
  out += (input.programStart.dropFrame() ? QLatin1String("FCM: DROP FRAME") : QLatin1String("FCM: NON-DROP FRAME"));
  out += kEnd;
  out += kEnd;

  for (qsizetype i = 0; i < notes.size(); ++i) {
    const KLEditorNote& note = *notes[i];
    const auto in = note.pgmInTC();
    if (!in) {
      result.error = QStringLiteral("The %1 has no program in point: an EDL event needs one.")
                         .arg(KLNotesExport::noteLabel(i, note));
      return result;
    }
    auto recOut = note.pgmOutTC();
    if (recOut && recOut->framesSinceZero() < in->framesSinceZero()) {
      result.error = QStringLiteral("The %1 ends before it starts: its out point %2 comes before its in point %3.")
                         .arg(KLNotesExport::noteLabel(i, note), KLNotesExport::timecodeText(*recOut), KLNotesExport::timecodeText(*in));
      return result;
    }
    // With the in point at frame 100 and the out point missing or also at 100, the record out
    // becomes frame 101.
    if (!recOut || recOut->framesSinceZero() == in->framesSinceZero()) {
      oneFrame << KLNotesExport::noteLabel(i, note);
      recOut = in->timecodeByAddingFrames(1);
    }
    // Taken after the one-frame step, so never 0. In at frame 100 and out at 148 give 48, and a
    // source in point without an out point then ends 48 frames after itself.
    const std::int32_t length = recOut->framesSinceZero() - in->framesSinceZero();
    KLTimecode srcIn = *in, srcOut = *recOut;
    if (const auto sourceIn = note.sourceInTC()) {
      srcIn = *sourceIn;
      srcOut = note.sourceOutTC().value_or(sourceIn->timecodeByAddingFrames(length));
    }

    const QString number = QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
    out += number + QLatin1String("  ") + reelName(note.sourceName()).leftJustified(8) +
           QLatin1String(" V     C        ") + KLNotesExport::timecodeText(srcIn) + QLatin1Char(' ') + KLNotesExport::timecodeText(srcOut) + QLatin1Char(' ') +
           KLNotesExport::timecodeText(*in) + QLatin1Char(' ') + KLNotesExport::timecodeText(*recOut) + kEnd;
    const QString name = ascii(note.elementName().simplified());
    if (!name.isEmpty()) appendComment(out, QStringLiteral("* FROM CLIP NAME: "), name);
    // Line breaks must be gone before appendComment gets the text: it breaks by length alone, and
    // a break left inside would start a line without "* ".
    QString text = ascii(QString(note.title()).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());
    if (text.isEmpty()) text = ascii(note.elementType().simplified());
    appendComment(out, QStringLiteral("* LOC: ") + KLNotesExport::timecodeText(*in) + QLatin1Char(' ') +
                           locatorColour(note.elementType()).leftJustified(7) + QLatin1Char(' '),
                  text);
    out += kEnd;
  }

  if (madeAscii)
    result.warnings << QStringLiteral(
        "EDL files hold ASCII text only: accented letters were written without their accents, and other "
        "characters outside ASCII as \"?\".");
  if (!oneFrame.isEmpty())
    result.warnings << QStringLiteral(
                           "%1 without a length (no out point, or the out point on the in point) became events of "
                           "one frame: %2.")
                           .arg(KLNotesExport::countOfNotes(oneFrame.size()), oneFrame.join(QStringLiteral(", ")));
  result.data = out.toLatin1();
  return result;
}
