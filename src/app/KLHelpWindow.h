#pragma once

// KLHelpWindow: the user guide in a window of the application. The guide
// always shows here: whether the desktop can open a page in a browser is
// only known after the browser was asked, and a launcher that starts and
// then finds no browser reports success. "Open in Browser" offers the page
// shown to the desktop as well. One window, reused; its links between the
// guide's pages work, links to the web go to the desktop. Escape and Ctrl+W
// close it.

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QTextBrowser;
class QWidget;

class KLHelpWindow {
 public:
  // `openInBrowser` hands a page to the desktop; false when it could not.
  explicit KLHelpWindow(std::function<bool(const QUrl&)> openInBrowser = {}) : openInBrowser_(std::move(openInBrowser)) {}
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
  std::function<bool(const QUrl&)> openInBrowser_;
};
