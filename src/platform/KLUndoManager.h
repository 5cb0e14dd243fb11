#pragma once

// KLUndoManager: undo and redo of whole user gestures.
//
// - A step is any call, registered with the object it acts on (its target)
//   while the change it reverses is made. registerUndoSetValue() registers
//   the commonest step, setting a value back by key, without a closure: a
//   gesture may record hundreds of thousands of them. Steps are kept in groups; undo and
//   redo always take a whole group, running its steps last first.
// - Groups: beginUndoGrouping()/endUndoGrouping() (or a KLUndoGroup guard)
//   open and close one explicitly; nested groups merge into the outermost.
//   When nothing is open and groupsByEvent() is on (the default), the first
//   step opens a group that closes when control returns to the event loop, so
//   one user event is one group. Empty groups are dropped.
// - Action names: setActionName() names the group being built; the last
//   name set wins. With no group being built it does nothing: a closed
//   group is never renamed. Menu titles are
//   "Undo NAME" / "Redo NAME", or plain "Undo" / "Redo" without a name.
// - Steps registered while undoing form the redo group (under the undone
//   group's name unless a name is set); steps registered while redoing form
//   an undo group again. A step registered otherwise clears the redo stack.
// - disableUndoRegistration()/enableUndoRegistration() nest; steps are
//   ignored while disabled.
// - undo() first closes an event group still open, as a user's Undo does.
// - Every change of what can be undone or redone emits changed(); documents
//   follow groupClosed(), undone(), redone() and cleared() to keep their
//   edited state. stateId() names the state reached: the id of the group on
//   top of the undo stack (0 when empty), so "back at the saved state" is a
//   comparison of ids.
//
// Main thread only.

#include "KLObservable.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

class KLUndoManager : public QObject {
  Q_OBJECT

 public:
  using Step = std::function<void()>;

  explicit KLUndoManager(QObject* parent = nullptr);
  ~KLUndoManager() override;

  // Registers a step; `target` identifies what it acts on (for
  // removeAllActionsWithTarget) and may be null.
  void registerUndo(const void* target, Step step);
  // Room for `count` more steps in the group being built, when a gesture
  // knows it is about to record many.
  void expectSteps(std::size_t count);
  // The step object->setValueForKey(value, key), holding the object.
  void registerUndoSetValue(const void* target, KLObjectPtr object, const QString& key, QVariant value);

  void setActionName(const QString& name);
  QString undoActionName() const;
  QString redoActionName() const;
  QString undoMenuItemTitle() const;
  QString redoMenuItemTitle() const;

  bool canUndo() const;
  bool canRedo() const;
  void undo();
  void redo();
  bool isUndoing() const { return undoing_; }
  bool isRedoing() const { return redoing_; }

  void beginUndoGrouping();
  void endUndoGrouping();
  int groupingLevel() const { return groupingLevel_; }
  bool groupsByEvent() const { return groupsByEvent_; }
  void setGroupsByEvent(bool groups) { groupsByEvent_ = groups; }

  void disableUndoRegistration();
  void enableUndoRegistration();
  bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

  void removeAllActions();
  void removeAllActionsWithTarget(const void* target);

  std::uint64_t stateId() const;
  // Steps registered in a group that is not closed yet.
  bool hasUnclosedSteps() const { return hasOpen_ && !open_.steps.empty() && !undoing_ && !redoing_; }
  // Closes the group of the current event now, if one is open and no
  // explicit group is (a save records the state after the edit).
  void endEventGroup();
  std::size_t undoCount() const { return undoStack_.size(); }
  std::size_t redoCount() const { return redoStack_.size(); }

 Q_SIGNALS:
  void changed();
  void groupClosed();
  void undone();
  void redone();
  void cleared();

 private:
  struct SetValue {
    KLObjectPtr object;
    QString key;
    QVariant value;
  };
  struct Entry {
    const void* target;
    std::variant<Step, SetValue> action;
    void run();
  };
  void add(Entry entry);
  struct Group {
    std::uint64_t id = 0;
    QString name;
    std::vector<Entry> steps;
  };

  void closeEventGroup();
  void closeOpenGroup();
  void runGroup(Group group, bool undoing);

  std::vector<Group> undoStack_;
  std::vector<Group> redoStack_;
  Group open_;             // the group being built
  bool hasOpen_ = false;
  bool eventGroupOpen_ = false;
  bool eventCloseQueued_ = false;
  int groupingLevel_ = 0;
  int disabled_ = 0;
  bool undoing_ = false;
  bool redoing_ = false;
  bool groupsByEvent_ = true;
  std::uint64_t nextId_ = 1;
};

// Opens an undo group for its lifetime, optionally naming it.
class KLUndoGroup {
 public:
  explicit KLUndoGroup(KLUndoManager& manager, const QString& name = {}) : manager_(manager), name_(name) {
    manager_.beginUndoGrouping();
  }
  ~KLUndoGroup() {
    if (!name_.isEmpty()) manager_.setActionName(name_);
    manager_.endUndoGrouping();
  }
  KLUndoGroup(const KLUndoGroup&) = delete;
  KLUndoGroup& operator=(const KLUndoGroup&) = delete;

 private:
  KLUndoManager& manager_;
  QString name_;
};
