#pragma once

// KLDocumentWindowFrame: what every document window does for its document,
// whatever the document's kind: the title (display name, with the
// unsaved-changes marker while the document is edited), ending the edit in
// progress and asking before it closes, and opening or importing files dropped on it.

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

  QMainWindow* window_;
  KLPlatformDocument* document_;
  KLDocumentSession& session_;
  std::vector<KLObservationToken> tokens_;
  bool closed_ = false;
};
