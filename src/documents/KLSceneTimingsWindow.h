#pragma once

// KLSceneTimingsWindow: what a scene-timings document uses of its window: the
// two lists its tab-delimited text takes rows from, and the formatters that
// print pages and times as the table does. Without a window the document
// uses its own defaults.

#include "platform/KLArrayController.h"
#include "platform/KLDocumentWindow.h"
#include "timecode/KLDurationFormatter.h"
#include "timecode/KLPageCountFormatter.h"

class KLSceneTimingsWindow : public KLDocumentWindow {
 public:
  virtual KLArrayController& allSceneTimingsController() = 0;
  virtual KLArrayController& shownSceneTimingsController() = 0;
  virtual const KLPageCountFormatter& pagesFormatter() const = 0;
  virtual const KLDurationFormatter& durationFormatter() const = 0;
  virtual const KLDurationFormatter& durDiffFormatter() const = 0;
};
