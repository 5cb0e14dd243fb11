#pragma once

// KLImportedProgram: what an import builds on its own thread: plain values
// and notes that nobody observes yet. The main thread gives them to the
// document in one go.

#include "documents/KLEditorNote.h"
#include "timecode/KLTimecode.h"

#include <QString>
#include <QStringList>

#include <optional>

struct KLImportedProgram {
  std::optional<QString> name;
  KLTimecode start;
  KLEditorNoteList notes;
  QStringList warnings;  // what was not taken as the file gave it
};
