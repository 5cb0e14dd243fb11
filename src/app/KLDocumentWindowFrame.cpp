#include "KLDocumentWindowFrame.h"

#include "KLDocumentSession.h"
#include "widgets/KLEditor.h"
#include "platform/KLPlatformDocument.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

KLDocumentWindowFrame::KLDocumentWindowFrame(QMainWindow* window, KLPlatformDocument* document,
                                             KLDocumentSession& session)
    : QObject(window), window_(window), document_(document), session_(session) {
  window->installEventFilter(this);
  window->setAcceptDrops(true);
  tokens_.push_back(document->observe("displayName", 0, [this](const KLChange&) { updateTitle(); }));
  tokens_.push_back(document->observe("documentEdited", 0, [this](const KLChange&) { updateTitle(); }));
  updateTitle();
  connect(&session, &KLDocumentSession::autosaveProblemChanged, this, &KLDocumentWindowFrame::showAutosaveProblem);
  if (!session.autosaveProblem().isEmpty()) showAutosaveProblem(session.autosaveProblem());
}

void KLDocumentWindowFrame::showAutosaveProblem(const QString& problem) {
  auto* notice = window_->findChild<QLabel*>(QStringLiteral("KLAutosaveNotice"));
  if (problem.isEmpty()) {
    if (notice) window_->statusBar()->hide();
    return;
  }
  if (!notice) {
    notice = new QLabel(window_->statusBar());
    notice->setObjectName(QStringLiteral("KLAutosaveNotice"));
    notice->setWordWrap(true);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    window_->statusBar()->addWidget(notice, 1);
  }
  notice->setText(QStringLiteral("\u26A0 Unsaved changes are not being copied aside for recovery (%1). Save your work "
                                 "to keep it: if Kinoloom stops now, what is not saved is lost.")
                      .arg(problem));
  window_->statusBar()->show();
}

void KLDocumentWindowFrame::updateTitle() {
  window_->setWindowTitle(document_->displayName() + QStringLiteral("[*] — Kinoloom"));
  window_->setWindowModified(document_->isDocumentEdited());
  window_->setWindowFilePath(document_->fileURL());
}

bool KLDocumentWindowFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::Close: {
      if (closed_) return false;
      // Text typed and not yet committed is part of the document: it is
      // committed (or refused, and the window stays) before anything is asked.
      if (!KLEditor::commitEditingInWindow(window_) || !session_.shouldCloseDocument(document_, window_)) {
        event->ignore();
        return true;
      }
      closed_ = true;
      tokens_.clear();
      // The window goes with its controller, after this event is handled.
      KLPlatformDocument* document = document_;
      KLDocumentSession* session = &session_;
      QTimer::singleShot(0, session, [session, document] { session->windowClosed(document); });
      return false;
    }
    case QEvent::DragEnter: {
      auto* drag = static_cast<QDragEnterEvent*>(event);
      if (!drag->mimeData()->hasUrls()) return false;
      for (const QUrl& url : drag->mimeData()->urls()) {
        if (url.isLocalFile() && KLDocumentSession::isAcceptedDrop(url.toLocalFile())) {
          drag->acceptProposedAction();
          return true;
        }
      }
      return false;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      QStringList paths;
      for (const QUrl& url : drop->mimeData()->urls()) {
        if (url.isLocalFile() && KLDocumentSession::isAcceptedDrop(url.toLocalFile())) paths.append(url.toLocalFile());
      }
      drop->acceptProposedAction();
      // Opening may ask questions: do it once the drop is over.
      KLDocumentSession* session = &session_;
      QPointer<QWidget> window = window_;
      QTimer::singleShot(0, session, [session, paths, window] { session->openFiles(paths, window.data()); });
      return true;
    }
    case QEvent::WindowActivate: {
      // Asked once the activation is over, not from inside it.
      KLDocumentSession* session = &session_;
      QPointer<QMainWindow> window = window_;
      KLPlatformDocument* document = document_;
      QTimer::singleShot(0, session, [session, window, document] {
        if (window && window->isActiveWindow() && session->documentForWindow(window).get() == document)
          session->checkFileOnDisk(document, window);
      });
      return false;
    }
    default:
      return false;
  }
}
