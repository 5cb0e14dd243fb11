#include "KLHelpWindow.h"

#include "KLCloseShortcuts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 8);
    auto* status = new QLabel(window_);
    status->setObjectName("helpStatus");
    bar->addWidget(status, 1);
    auto* open = new QPushButton("Open in Browser", window_);
    open->setObjectName("openInBrowser");
    open->setAutoDefault(false);
    open->setEnabled(static_cast<bool>(openInBrowser_));
    bar->addWidget(open);
    layout->addLayout(bar);
    QObject::connect(open, &QPushButton::clicked, window_, [this, status] {
      const QUrl page = browser_->source();
      status->setText(openInBrowser_(page) ? QString() : QStringLiteral("No browser could be started for this page."));
    });
    klAddCloseShortcuts(window_);
  }
  browser_->setSearchPaths({QFileInfo(path).absolutePath()});
  browser_->setSource(QUrl::fromLocalFile(path));
  window_->show();
  window_->raise();
  window_->activateWindow();
}
