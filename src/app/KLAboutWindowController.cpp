#include "KLAboutWindowController.h"

#include "KLCloseShortcuts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
KLAboutWindowController* shared = nullptr;

void replaceFirst(QTextDocument* document, const QString& placeholder, const QString& value) {
  QTextCursor found = document->find(placeholder, 0, QTextDocument::FindCaseSensitively);
  if (found.isNull()) return;
  // insertText keeps the character format of the text it replaces.
  found.insertText(value);
}
}  // namespace

KLAboutWindowController* KLAboutWindowController::sharedInstance() { return shared; }

KLAboutWindowController& KLAboutWindowController::showAboutWindow() {
  if (!shared) shared = new KLAboutWindowController;  // lives until the application quits
  shared->window_->show();
  shared->window_->raise();
  shared->window_->activateWindow();
  return *shared;
}

KLAboutWindowController::KLAboutWindowController() {
  window_ = new QWidget(nullptr, Qt::Dialog);
  window_->setObjectName("KLAboutWindowController");
  window_->setWindowTitle("About Kinoloom");
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(24, 20, 24, 20);
  auto* icon = new QLabel(window_);
  icon->setObjectName("aboutIcon");
  icon->setAlignment(Qt::AlignCenter);
  const QString iconPath = KLBundle::mainBundle().pathForResource("icons/kinoloom.svg");
  const QIcon image = iconPath.isEmpty() ? QApplication::windowIcon() : QIcon(iconPath);
  if (!image.isNull()) icon->setPixmap(image.pixmap(96, 96));
  auto* name = new QLabel("<span style='font-size:20pt; font-weight:600'>Kinoloom</span>", window_);
  name->setAlignment(Qt::AlignCenter);
  versionTextView_ = new QTextBrowser(window_);
  versionTextView_->setObjectName("versionTextView");
  versionTextView_->setFrameShape(QFrame::NoFrame);
  versionTextView_->setOpenExternalLinks(true);
  versionTextView_->setHtml(
      "<p align='center'>Version VERS (BUILD)</p>"
      "<p align='center'>Editor notes and scene timings for the assistant editor:<br>"
      "frame-exact timecodes, pulldown and PAL conform display,<br>"
      "spreadsheet-ready exports.</p>"
      "<p align='center'><small>Copyright \u00a9 2026 the Kinoloom developers.</small></p>");
  versionTextView_->setFixedHeight(140);
  auto* close = new QPushButton("Close", window_);
  close->setObjectName("aboutCloseButton");
  close->setDefault(true);
  QObject::connect(close, &QPushButton::clicked, window_, &QWidget::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addWidget(icon);
  layout->addWidget(name);
  layout->addWidget(versionTextView_);
  layout->addLayout(buttons);
  window_->setFixedWidth(420);
  klAddCloseShortcuts(window_);
  windowDidLoad();
}

void KLAboutWindowController::windowDidLoad() { fillVersionText(versionTextView_, KLBundle::mainBundle()); }

void KLAboutWindowController::fillVersionText(QTextBrowser* view, const KLBundle& bundle) {
  QTextDocument* document = view->document();
  replaceFirst(document, "VERS", bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").toString());
  replaceFirst(document, "BUILD", bundle.objectForInfoDictionaryKey("CFBundleVersion").toString());
}
