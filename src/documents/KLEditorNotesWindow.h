#pragma once

// KLEditorNotesWindow: what an editor-notes document uses of its window.
//
// The window controller (widget side) implements it: the document takes the
// rows of its tab-delimited text from the two lists and prints the program
// timecodes with the three formatters, so that exported and copied text reads
// as the table does; a re-read replaces the notes through the all-notes list
// so the window follows. Without a window the document does the same with
// its own defaults.

#include "platform/KLArrayController.h"
#include "platform/KLDocumentWindow.h"
#include "timecode/KLTimecodeFormatter.h"

class KLEditorNotesWindow : public KLDocumentWindow {
 public:
  virtual KLArrayController& allEditorNotesController() = 0;
  virtual KLArrayController& shownEditorNotesController() = 0;
  virtual const KLTimecodeFormatter& pgmInTCFormatter() const = 0;
  virtual const KLTimecodeFormatter& pgmOutTCFormatter() const = 0;
  virtual const KLTimecodeFormatter& pgmDurTCFormatter() const = 0;
};
