/*
 * Records steps that reverse changes, gathers them into groups, and runs a whole group on undo or
 * redo. A registered step passes through add(), which puts it in the open group; closeOpenGroup()
 * gives the group an id and moves it to the undo stack. A group is opened either explicitly, with
 * nested begin and end calls, or by the first step of an event, and is then closed by a queued
 * call. While a group runs, the steps it registers form the opposite group for the other stack.
 */
#include "KLUndoManager.h"

#include "KLLog.h"
#include "KLObservable.h"

#include <QMetaObject>

#include <algorithm>

KLUndoManager::KLUndoManager(QObject* parent) : QObject(parent) {}

KLUndoManager::~KLUndoManager() = default;

void KLUndoManager::registerUndo(const void* target, Step step) {
  // Steps offered while registration is disabled are dropped, not kept for later.
  if (disabled_ > 0 || !step) return;
  add(Entry{target, std::move(step)});
}

void KLUndoManager::registerUndoSetValue(const void* target, KLObjectPtr object, const QString& key, QVariant value) {
  if (disabled_ > 0 || !object) return;
  add(Entry{target, SetValue{std::move(object), key, std::move(value)}});
}

void KLUndoManager::Entry::run() {
  if (auto* set = std::get_if<SetValue>(&action)) {
    set->object->setValueForKey(set->value, set->key);
  } else {
    std::get<Step>(action)();
  }
}

void KLUndoManager::add(Entry entry) {
  // During a run the step belongs to the opposite group, and the redo stack must not be cleared as
  // it is for a new change.
  if (undoing_ || redoing_) {
    open_.steps.push_back(std::move(entry));
    return;
  }
  if (!hasOpen_) {
    if (!groupsByEvent_) {
      KLLog(QStringLiteral("KLUndoManager registerUndo: no undo group is open; the step forms a group of its own"));
      open_ = Group{};
      hasOpen_ = true;
      open_.steps.push_back(std::move(entry));
      closeOpenGroup();
      return;
    }
    open_ = Group{};
    hasOpen_ = true;
    eventGroupOpen_ = true;
    // The queued call runs once control is back in the event loop, so all steps of one event share
    // a group. One pending call is enough, even if undo() closes the group early and another
    // opens.
    if (!eventCloseQueued_) {
      eventCloseQueued_ = true;
      QMetaObject::invokeMethod(this, &KLUndoManager::closeEventGroup, Qt::QueuedConnection);
    }
  }
  const bool first = open_.steps.empty();
  open_.steps.push_back(std::move(entry));
  const bool hadRedo = !redoStack_.empty();
  // A new change makes the undone groups unreachable.
  redoStack_.clear();
  // Later steps of the same group change nothing a menu shows, so they are not announced.
  if (first || hadRedo) Q_EMIT changed();
}

void KLUndoManager::expectSteps(std::size_t count) {
  // Only a hint to reserve room; more or fewer steps may follow.
  if (hasOpen_ && disabled_ == 0) open_.steps.reserve(open_.steps.size() + count);
}

void KLUndoManager::setActionName(const QString& name) {
  // A group that is closed keeps its name: naming a change that recorded
  // nothing must not rename the user's previous step.
  if (!hasOpen_) return;
  // Every change of a gesture may name it again, mostly with the same text:
  // only a new name is news (menus retitle on changed()).
  if (open_.name == name) return;
  open_.name = name;
  Q_EMIT changed();
}

QString KLUndoManager::undoActionName() const {
  // undo() would close the open event group and run it first, so its name is the one to show.
  if (hasOpen_ && !undoing_ && !redoing_ && !open_.steps.empty()) return open_.name;
  return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString KLUndoManager::redoActionName() const { return redoStack_.empty() ? QString() : redoStack_.back().name; }

QString KLUndoManager::undoMenuItemTitle() const {
  const QString name = undoActionName();
  return name.isEmpty() ? tr("Undo") : tr("Undo %1").arg(name);
}

QString KLUndoManager::redoMenuItemTitle() const {
  const QString name = redoActionName();
  return name.isEmpty() ? tr("Redo") : tr("Redo %1").arg(name);
}

bool KLUndoManager::canUndo() const {
  if (undoing_ || redoing_) return false;
  return !undoStack_.empty() || (hasOpen_ && !open_.steps.empty());
}

bool KLUndoManager::canRedo() const { return !undoing_ && !redoing_ && !redoStack_.empty(); }

void KLUndoManager::undo() {
  if (undoing_ || redoing_) return;
  if (groupingLevel_ > 0) {
    KLLog(QStringLiteral("KLUndoManager undo: an undo group is still open (level %1)").arg(groupingLevel_));
    return;
  }
  // The current event's steps must be on the stack before its top is taken.
  endEventGroup();
  if (undoStack_.empty()) return;
  Group group = std::move(undoStack_.back());
  undoStack_.pop_back();
  runGroup(std::move(group), true);
}

void KLUndoManager::redo() {
  if (undoing_ || redoing_ || groupingLevel_ > 0 || redoStack_.empty()) return;
  endEventGroup();
  Group group = std::move(redoStack_.back());
  redoStack_.pop_back();
  runGroup(std::move(group), false);
}

void KLUndoManager::runGroup(Group group, bool undoing) {
  // The steps registered while the group runs form its opposite, which keeps
  // the group's id and name: the same state is reached again.
  (undoing ? undoing_ : redoing_) = true;
  open_ = Group{group.id, group.name, {}};
  // Its opposite has as many steps, as a rule.
  open_.steps.reserve(group.steps.size());
  hasOpen_ = true;
  {
    // One gesture undone is one batch of changes for lists and tables.
    KLChangeBatch batch;
    // Steps run last to first, so each finds the state that its change left behind.
    for (auto it = group.steps.rbegin(); it != group.steps.rend(); ++it) it->run();
  }
  hasOpen_ = false;
  Group opposite = std::move(open_);
  open_ = Group{};
  (undoing ? undoing_ : redoing_) = false;
  // A run that registered nothing leaves nothing to go back to, so no empty group is pushed.
  if (!opposite.steps.empty()) (undoing ? redoStack_ : undoStack_).push_back(std::move(opposite));
  // The flags and stacks are settled before the signals, so a slot can already ask canUndo() or
  // canRedo().
  if (undoing) {
    Q_EMIT undone();
  } else {
    Q_EMIT redone();
  }
  Q_EMIT changed();
}

void KLUndoManager::beginUndoGrouping() {
  // If an event group is already open, the explicit group joins it and only the level rises; the
  // event's close then ends both.
  if (groupingLevel_ == 0 && !hasOpen_) {
    open_ = Group{};
    hasOpen_ = true;
  }
  ++groupingLevel_;
}

void KLUndoManager::endUndoGrouping() {
  if (groupingLevel_ == 0) {
    KLLog(QStringLiteral("KLUndoManager endUndoGrouping: no undo group is open"));
    return;
  }
  --groupingLevel_;
  // While undoing or redoing, the run owns the group being built.
  if (groupingLevel_ == 0 && !eventGroupOpen_ && !undoing_ && !redoing_) closeOpenGroup();
}

void KLUndoManager::closeEventGroup() {
  eventCloseQueued_ = false;
  if (!eventGroupOpen_) return;
  if (groupingLevel_ > 0 || undoing_ || redoing_) {
    // An explicit group is still open: close with the next event instead.
    eventCloseQueued_ = true;
    QMetaObject::invokeMethod(this, &KLUndoManager::closeEventGroup, Qt::QueuedConnection);
    return;
  }
  eventGroupOpen_ = false;
  closeOpenGroup();
}

void KLUndoManager::endEventGroup() {
  if (eventGroupOpen_ && groupingLevel_ == 0 && !undoing_ && !redoing_) {
    eventGroupOpen_ = false;
    closeOpenGroup();
  }
}

void KLUndoManager::closeOpenGroup() {
  if (!hasOpen_) return;
  // The open group is emptied before the signals, so a step registered by a slot starts a new
  // group.
  hasOpen_ = false;
  Group group = std::move(open_);
  open_ = Group{};
  // An empty group is discarded without using up an id.
  if (group.steps.empty()) return;
  group.id = nextId_++;
  undoStack_.push_back(std::move(group));
  Q_EMIT groupClosed();
  Q_EMIT changed();
}

// Calls are counted, so registration resumes only after as many enable calls.
void KLUndoManager::disableUndoRegistration() { ++disabled_; }

void KLUndoManager::enableUndoRegistration() {
  if (disabled_ == 0) {
    KLLog(QStringLiteral("KLUndoManager enableUndoRegistration: registration was not disabled"));
    return;
  }
  --disabled_;
}

void KLUndoManager::removeAllActions() {
  undoStack_.clear();
  redoStack_.clear();
  // An open group stays open and merely loses its steps; ids go on counting.
  open_.steps.clear();
  Q_EMIT cleared();
  Q_EMIT changed();
}

void KLUndoManager::removeAllActionsWithTarget(const void* target) {
  const auto strip = [target](Group& group) {
    std::erase_if(group.steps, [target](const Entry& entry) { return entry.target == target; });
  };
  const auto stripStack = [&](std::vector<Group>& stack) {
    for (Group& group : stack) strip(group);
    std::erase_if(stack, [](const Group& group) { return group.steps.empty(); });
  };
  stripStack(undoStack_);
  stripStack(redoStack_);
  // The open group may become empty here; closeOpenGroup() discards it then.
  strip(open_);
  Q_EMIT changed();
}

// Identifies the state by the newest closed group. With groups 4 and 5 on the stack it is 5; undo
// makes it 4, and redo makes it 5 again because the opposite group keeps its id.
std::uint64_t KLUndoManager::stateId() const { return undoStack_.empty() ? 0 : undoStack_.back().id; }
