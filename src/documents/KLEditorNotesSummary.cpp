/*
 * Builds the summary line of a notes window and the total duration that goes with it.
 */
#include "KLEditorNotesSummary.h"

QString KLEditorNotesSummary::text() const {
  QString line = QStringLiteral("Showing %1 of %2 notes. ").arg(shown).arg(total);
  // With nothing shown the line ends after the counts, without a duration label.
  if (shown < 1) return line;
  if (selected > 0) return line + QStringLiteral("Net duration for %1 selected:").arg(selected);
  return line + QStringLiteral("Net duration for all shown:");
}

// The objects must all be KLEditorNote, as the cast is unchecked. Notes without a duration add
// nothing: 48 frames, unset and 24 frames give 72. The unsigned sum wraps on overflow, where a
// signed one would be undefined.
KLTimecode KLEditorNotesSummary::netDuration(const KLObjectList& notes, const KLTimecodeFormat& format) {
  std::uint32_t sum = 0;
  for (const KLObjectPtr& object : notes) {
    const auto duration = static_cast<const KLEditorNote*>(object.get())->convertedDuration();
    if (duration) sum += static_cast<std::uint32_t>(duration->framesSinceZero());
  }
  return KLTimecode::timecodeWithFramesSinceZero(static_cast<std::int32_t>(sum), format);
}

QString KLEditorNotesSummary::netDurationText(const KLTimecode& net) {
  return QStringLiteral("%1 (%2)").arg(QString::fromStdString(net.stringValue()), QString::fromStdString(net.formatName()));
}
