#include "KLImportProgressWindow.h"

#include "KLBundle.h"
#include "interchange/KLEditorNotesImporter.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

KLImportProgressWindow::KLImportProgressWindow(KLEditorNotesImporter& importer, QWidget* parent)
    : QWidget(parent, Qt::Window),
      importer_(importer),
      mainStatus_(new QLabel(this)),
      secondaryStatus_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      cancel_(new QPushButton("Cancel", this)),
      timer_(new QTimer(this)) {
  setObjectName("KLEditorNotesImporter");
  setWindowTitle(KLBundle::mainBundle().localizedStringForKey("Import Final Cut Pro XML"));
  setMinimumWidth(460);
  QFont bold = mainStatus_->font();
  bold.setBold(true);
  mainStatus_->setFont(bold);
  secondaryStatus_->setTextFormat(Qt::PlainText);
  secondaryStatus_->setMinimumWidth(420);
  progress_->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 16, 18, 14);
  layout->addWidget(mainStatus_);
  layout->addWidget(secondaryStatus_);
  layout->addWidget(progress_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  timer_->setInterval(kTimerInterval);
  connect(timer_, &QTimer::timeout, this, &KLImportProgressWindow::progressUpdateTimerFired);
  connect(cancel_, &QPushButton::clicked, &importer_, &KLEditorNotesImporter::cancel);
  connect(&importer_, &KLEditorNotesImporter::statusChanged, this, [this](const QString& text) {
    secondaryStatus_->setText(fontMetrics().elidedText(text, Qt::ElideRight, secondaryStatus_->width()));
  });
  connect(&importer_, &KLEditorNotesImporter::finished, this, &KLImportProgressWindow::finish);
  connect(&importer_, &KLEditorNotesImporter::failed, this, &KLImportProgressWindow::finish);
  connect(&importer_, &KLEditorNotesImporter::cancelled, this, &KLImportProgressWindow::finish);
}

bool KLImportProgressWindow::start(const QString& path, QWidget* over) {
  const KLBundle& bundle = KLBundle::mainBundle();
  mainStatus_->setText(bundle.localizedStringForKey("Importing %@...").replace("%@", QFileInfo(path).fileName()));
  secondaryStatus_->setText(bundle.localizedStringForKey("Scanning for text generators..."));
  if (!importer_.startImport(path)) return false;
  progress_->setRange(0, int(qMin<qint64>(importer_.totalLines(), INT_MAX)));
  progress_->setValue(0);
  adjustSize();
  const QWidget* anchor = over ? over->window() : nullptr;
  const QScreen* shownOn = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  const QRect area = anchor && anchor->isVisible() ? anchor->frameGeometry()
                                                   : (shownOn ? shownOn->availableGeometry() : QRect());
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
  show();
  raise();
  timer_->start();
  return true;
}

void KLImportProgressWindow::progressUpdateTimerFired() {
  if (!importer_.isImporting()) return;
  progress_->setValue(int(qMin<qint64>(importer_.currentLine(), progress_->maximum())));
}

void KLImportProgressWindow::finish() {
  timer_->stop();
  hide();
}

void KLImportProgressWindow::closeEvent(QCloseEvent* event) {
  // Closing the window is the same as Cancel.
  if (importer_.isImporting()) importer_.cancel();
  event->accept();
}
