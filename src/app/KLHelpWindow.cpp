#include "KLHelpWindow.h"

#include "KLCloseShortcuts.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

KLHelpWindow::~KLHelpWindow() { delete window_.data(); }

void KLHelpWindow::showPage(const QString& path) {
  if (!window_) {
    window_ = new QWidget(nullptr, Qt::Window);
    window_->setObjectName("KLHelpWindow");
    window_->setWindowTitle("Kinoloom User Guide");
    window_->resize(760, 640);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new QTextBrowser(window_);
    browser_->setObjectName("helpBrowser");
    browser_->setOpenExternalLinks(true);
    layout->addWidget(browser_);
    klAddCloseShortcuts(window_);
  }
  browser_->setSearchPaths({QFileInfo(path).absolutePath()});
  browser_->setSource(QUrl::fromLocalFile(path));
  window_->show();
  window_->raise();
  window_->activateWindow();
}
