#pragma once

// KLXmemlReader: reads a Final Cut Pro XML (xmeml) file into a
// KLImportedProgram, by the rules KLEditorNotesImporter states (which
// elements become notes, how times are placed, what is refused), on the
// calling thread.
//
// readFile() reads the file in blocks through libxml2's push parser, set up
// safely (KLSafeXml: no external entity, DTD or network access; entity
// declarations and nesting deeper than kMaxDepth refused). It keeps `line`
// at the line being read and stops when `stop` is set; `status` hears the
// last text found (its kind and its text) as the parse goes. It gives the
// reason the file cannot be imported, naming the line, or an empty text on
// success or when stopped. `program.start` holds the default start on entry.
//
// Thread-safe as far as its arguments are: one parse per call.

#include "KLImportedProgram.h"

#include <QString>

#include <atomic>
#include <functional>

// What an import turns into notes.
struct KLImportOptions {
  bool textGenerators = true;
  bool markers = false;
};

namespace KLXmemlReader {

inline constexpr int kMaxDepth = 1024;
// What an import takes at most: notes (generators and markers), frames of
// any count (24 hours at 60 fps, either way) and bytes of the file.
inline constexpr qint64 kMaxNotes = 1000000;
inline constexpr qint64 kMaxFrames = qint64{24} * 3600 * 60;
inline constexpr qint64 kMaxFileSize = qint64{1} << 30;

using Status = std::function<void(const QString& kind, const QString& text)>;

QString readFile(const QString& path, KLImportedProgram& program, std::atomic<qint64>& line, std::atomic<bool>& stop,
                 const Status& status, const KLImportOptions& options);

}  // namespace KLXmemlReader
