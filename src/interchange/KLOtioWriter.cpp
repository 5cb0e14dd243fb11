#include "KLOtioWriter.h"

#include "KLEdlWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject rationalTime(qint64 frames, double rate) {
  return QJsonObject{{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("RationalTime.1")},
                     {QStringLiteral("rate"), rate},
                     {QStringLiteral("value"), double(frames)}};
}

QJsonObject timeRange(qint64 start, qint64 duration, double rate) {
  return QJsonObject{{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("TimeRange.1")},
                     {QStringLiteral("start_time"), rationalTime(start, rate)},
                     {QStringLiteral("duration"), rationalTime(duration, rate)}};
}

// The fields every item has.
QJsonObject item(const char* schema, const QString& name) {
  return QJsonObject{{QStringLiteral("OTIO_SCHEMA"), QLatin1String(schema)},
                     {QStringLiteral("metadata"), QJsonObject()},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("source_range"), QJsonValue::Null},
                     {QStringLiteral("effects"), QJsonArray()},
                     {QStringLiteral("markers"), QJsonArray()},
                     {QStringLiteral("enabled"), true}};
}

}  // namespace

KLNotesExportResult KLOtioWriter::write(const KLNotesExportInput& input) {
  KLNotesExportResult result;
  const KLTimecode& start = input.programStart;
  const KLEditorNoteList notes = KLNotesExport::timelineOrder(input.notes);
  const auto placed = KLNotesExport::placedNotes(notes, start, QStringLiteral("a marker"), &result.error);
  if (!placed) return result;
  const double rate = start.ntsc() ? start.tcRate() * 1000.0 / 1001.0 : double(start.tcRate());

  QJsonArray markers;
  qint64 length = 1;
  for (const KLNotesExport::PlacedNote& entry : *placed) {
    const KLEditorNote& note = *entry.note;
    const qint64 duration = entry.out ? *entry.out - entry.in : 0;
    length = std::max(length, entry.in + std::max<qint64>(duration, 1));
    QJsonObject ours;
    const auto keep = [&](const char* key, const QString& text) {
      if (!text.isEmpty()) ours.insert(QLatin1String(key), text);
    };
    keep("kind", note.elementType());
    keep("name", note.elementName());
    keep("description", note.title());
    keep("source_name", note.sourceName());
    if (note.sourceInTC()) keep("source_in", KLNotesExport::timecodeText(*note.sourceInTC()));
    if (note.sourceOutTC()) keep("source_out", KLNotesExport::timecodeText(*note.sourceOutTC()));
    QString name = note.title();
    if (name.isEmpty()) name = note.elementName();
    if (name.isEmpty()) name = note.elementType();
    markers.append(QJsonObject{{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("Marker.2")},
                               {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("kinoloom"), ours}}},
                               {QStringLiteral("name"), name},
                               {QStringLiteral("color"), KLEdlWriter::locatorColour(note.elementType())},
                               {QStringLiteral("marked_range"), timeRange(entry.in, duration, rate)}});
  }

  QJsonObject gap = item("Gap.1", QString());
  gap.insert(QStringLiteral("source_range"), timeRange(0, length, rate));
  QJsonObject track = item("Track.1", QStringLiteral("V1"));
  track.insert(QStringLiteral("kind"), QStringLiteral("Video"));
  track.insert(QStringLiteral("children"), QJsonArray{gap});
  QJsonObject stack = item("Stack.1", QStringLiteral("tracks"));
  stack.insert(QStringLiteral("markers"), markers);
  stack.insert(QStringLiteral("children"), QJsonArray{track});
  QJsonObject timeline{{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("Timeline.1")},
                       // The rate does not say whether labels drop: this
                       // system reads it back from here.
                       {QStringLiteral("metadata"),
                        QJsonObject{{QStringLiteral("kinoloom"),
                                     QJsonObject{{QStringLiteral("drop_frame"), start.dropFrame()}}}}},
                       {QStringLiteral("name"), input.programName},
                       {QStringLiteral("global_start_time"), rationalTime(start.framesSinceZero(), rate)},
                       {QStringLiteral("tracks"), stack}};
  result.data = QJsonDocument(timeline).toJson(QJsonDocument::Indented);
  return result;
}
