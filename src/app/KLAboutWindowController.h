#pragma once

// KLAboutWindowController: the About window, one per run.
//
// showAboutWindow() makes the shared window on its first call and brings it
// to the front on every call. When the window is made, the first "VERS" of
// its version text becomes the marketing version and then the first "BUILD"
// the build version; nothing else of the text changes, and it is filled in
// only once.

#include "KLBundle.h"

#include <QPointer>
#include <QWidget>

class QTextBrowser;

class KLAboutWindowController {
 public:
  static KLAboutWindowController& showAboutWindow();
  // The shared instance if it was made.
  static KLAboutWindowController* sharedInstance();

  QWidget* window() const { return window_; }
  QTextBrowser* versionTextView() const { return versionTextView_; }

  // Fills the placeholders of a version text; exposed for its rules.
  static void fillVersionText(QTextBrowser* view, const KLBundle& bundle);

 private:
  KLAboutWindowController();
  void windowDidLoad();

  QPointer<QWidget> window_;
  QTextBrowser* versionTextView_ = nullptr;
};
