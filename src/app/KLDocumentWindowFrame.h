#pragma once

// KLDocumentWindowFrame: what every document window does for its document,
// whatever the document's kind: the title (display name, with the
// unsaved-changes marker while the document is edited), ending the edit in
// progress and asking before it closes, opening or importing files dropped
// on it, and a notice at its foot while unsaved work cannot be copied aside
// for recovery (KLDocumentSession::autosaveProblem), gone once it can.

#include "platform/KLObservable.h"

#include <QMainWindow>
#include <QObject>

#include <vector>

class KLDocumentSession;
class KLPlatformDocument;

class KLDocumentWindowFrame : public QObject {
  Q_OBJECT

 public:
  KLDocumentWindowFrame(QMainWindow* window, KLPlatformDocument* document, KLDocumentSession& session);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateTitle();
  void showAutosaveProblem(const QString& problem);

  QMainWindow* window_;
  KLPlatformDocument* document_;
  KLDocumentSession& session_;
  std::vector<KLObservationToken> tokens_;
  bool closed_ = false;
};
