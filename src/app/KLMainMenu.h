#pragma once

// KLMainMenu: the application's menus on one document window.
//
// File: New Editor Notes, Open, Open Recent, Example Files, Close, Save,
// Save As, Revert to Saved, Import Final Cut Pro XML, Export as Tab-Delimited
// Text, Quit. Edit: Undo and Redo named after the document's next steps,
// Cut, Copy, Paste, Delete, Select All (the window decides what they act on
// and when they are enabled). View: the editing modes and the two display
// settings. Help: the user guide and About.

#include "platform/KLObservable.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <vector>

class KLAppDelegate;
class KLEditorNotesWindowController;
class QAction;
class QMainWindow;
class QMenu;

class KLMainMenu : public QObject {
  Q_OBJECT

 public:
  KLMainMenu(QMainWindow* window, KLEditorNotesWindowController* controller, KLAppDelegate& delegate);

  QAction* action(const QString& name) const;
  QMenu* exampleFilesMenu() const { return exampleFiles_; }
  QMenu* openRecentMenu() const { return openRecent_; }
  // Refreshes titles and enabled states, as opening the menus does.
  void validateMenus();

 private:
  QAction* add(QMenu* menu, const QString& name, const QString& title, const QKeySequence& shortcut = {});
  QAction* addSetting(QMenu* menu, const QString& name, const QString& title, const QString& key);
  void rebuildOpenRecent();
  void updateUndoTitles();

  QMainWindow* window_;
  KLEditorNotesWindowController* controller_;
  KLAppDelegate& delegate_;
  QMenu* exampleFiles_ = nullptr;
  QMenu* openRecent_ = nullptr;
  std::vector<KLObservationToken> tokens_;
};
