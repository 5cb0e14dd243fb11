#pragma once

// KLHelpWindow: the user guide in a window of the application, for a machine
// where the desktop has no browser to open it in. One window, reused; its
// links between the guide's pages work, links to the web go to the desktop.
// Escape and Ctrl+W close it.

#include <QPointer>
#include <QString>

class QTextBrowser;
class QWidget;

class KLHelpWindow {
 public:
  KLHelpWindow() = default;
  ~KLHelpWindow();
  KLHelpWindow(const KLHelpWindow&) = delete;
  KLHelpWindow& operator=(const KLHelpWindow&) = delete;

  // Shows the page at `path` (a local HTML file) in front.
  void showPage(const QString& path);

  QWidget* window() const { return window_; }
  QTextBrowser* browser() const { return browser_; }

 private:
  QPointer<QWidget> window_;
  QTextBrowser* browser_ = nullptr;
};
