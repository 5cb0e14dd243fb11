#pragma once

// The application as main() puts it together, with scripted dialogs, for the
// application tests.

#include "KLScriptedPanels.h"
#include "app/KLAppDelegate.h"
#include "app/KLBundle.h"
#include "app/KLDocumentSession.h"
#include "app/KLMainMenu.h"
#include "documents/KLDocumentTypes.h"
#include "documents/KLEditorNotesDocument.h"
#include "windows/notes/KLEditorNotesWindowController.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class SessionFixture {
 public:
  SessionFixture()
      : documents(KLDocumentController::sharedDocumentController()),
        session(documents, panels),
        delegate(KLBundle::mainBundle(), panels, session) {
    session.enableWindows();
    session.setWindowDecorator([this](QMainWindow* window, KLWindowCommands* controller) {
      menus.push_back(new KLMainMenu(window, controller, delegate));
    });
  }
  ~SessionFixture() {
    for (const auto& document : std::vector(documents.documents())) session.windowClosed(document.get());
  }

  // The documents these tests make are editor-notes documents with a window.
  static KLEditorNotesDocument* notes(const std::shared_ptr<KLPlatformDocument>& document) {
    return static_cast<KLEditorNotesDocument*>(document.get());
  }
  KLEditorNotesWindowController* controller(const KLPlatformDocument* document) const {
    return static_cast<KLEditorNotesWindowController*>(session.windowControllerForDocument(document));
  }
  QString write(const QString& name, const QByteArray& contents) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(contents);
    return file.fileName();
  }
  QString savedDocument(const QString& name, const QString& program) {
    KLEditorNotesDocument document;
    document.setProgramName(program);
    KLError error;
    const QString path = dir.filePath(name);
    EXPECT_TRUE(document.writeToFile(path, KLDocumentTypes::kEditorNotes, &error));
    return path;
  }

  QTemporaryDir dir;
  KLScriptedPanels panels;
  KLDocumentController& documents;
  KLDocumentSession session;
  KLAppDelegate delegate;
  std::vector<KLMainMenu*> menus;
};

inline QByteArray readAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

