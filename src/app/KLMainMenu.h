#pragma once

// KLMainMenu: the application's menus on one document window.
//
// File: New Editor Notes, New Scene Timings, Open, Open Recent, Example Files, Close, Save,
// Save As, Revert to Saved, Import Notes, Attach and Detach
// Review Movie (notes windows), Export as Tab-Delimited Text, Quit. The
// commands that save, read or replace the document end the
// edit in progress first (KLEditor); Close and Quit do it as each window
// closes; opening the File menu ends it too, so its items know of the change.
// Edit: Undo and Redo named after the window's next steps (document or
// calculator), or "Undo Typing" while a field holds uncommitted typing
// (KLEditor's rule),
// Cut, Copy, Paste, Delete, Select All (the window decides what they act on
// and when they are enabled). View: the editing modes and the two display
// settings. Movie (notes windows): the review player's commands, listed
// with the keys they have while the player has the keyboard. Window: Minimize, Bring All to Front, Next Window, the calculator,
// and every open window by title, the active one checked. Help: the user
// guide and About. Close, Save As and Quit have the
// keys users of every desktop know (Ctrl+W, Ctrl+Shift+S, Ctrl+Q), which not
// every platform theme gives them.

#include "platform/KLObservable.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class KLAppDelegate;
class KLWindowCommands;
class QAction;
class QMainWindow;
class QMenu;

class KLMainMenu : public QObject {
  Q_OBJECT

 public:
  KLMainMenu(QMainWindow* window, KLWindowCommands* controller, KLAppDelegate& delegate);

  QAction* action(const QString& name) const;
  KLWindowCommands* controller() const { return controller_; }
  QMenu* exampleFilesMenu() const { return exampleFiles_; }
  QMenu* openRecentMenu() const { return openRecent_; }
  QMenu* windowMenu() const { return windows_; }
  // Refreshes titles and enabled states, as opening the menus does.
  void validateMenus();

 private:
  QAction* add(QMenu* menu, const QString& name, const QString& title, const QKeySequence& shortcut = {});
  // A command that acts on the document: the edit in progress in the window
  // is ended first, and a refused text stops the command.
  QAction* addCommand(QMenu* menu, const QString& name, const QString& title, const QKeySequence& shortcut,
                      std::function<void()> run);
  QAction* addSetting(QMenu* menu, const QString& name, const QString& title, const QString& key);
  void rebuildOpenRecent();
  // The windows the Window menu lists and Next Window goes through.
  QList<QWidget*> listedWindows() const;
  void rebuildWindowList();
  void updateUndoTitles(bool enable);
  void enableCommandKeys();

  QMainWindow* window_;
  KLWindowCommands* controller_;
  KLAppDelegate& delegate_;
  QMenu* exampleFiles_ = nullptr;
  QMenu* openRecent_ = nullptr;
  QMenu* windows_ = nullptr;
  QList<QAction*> windowItems_;
  std::vector<KLObservationToken> tokens_;
};
