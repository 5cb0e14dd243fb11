/*
 * Runs the window that shows and edits one document's notes. Two array controllers, one for the
 * full list and one filtered, follow the document's note list, and the table model shows the
 * filtered one. Edits go straight to the notes and the document; observers then see the change,
 * register its undo step, apply the duration and ripple rules and refresh formats and totals.
 * Three contexts tell list changes, field changes and window state apart. The window is built on
 * first request, so a document can be attached before or after that.
 */
#include "KLEditorNotesWindowController.h"
#include "documents/KLSettingKeys.h"

#include "KLCommitTextEdit.h"
#include "KLFormattedField.h"
#include "KLFormatterDelegate.h"
#include "KLImages.h"
#include "KLTableView.h"
#include "KLTextField.h"
#include "platform/KLLog.h"
#include "platform/KLUndoManager.h"
#include "platform/KLUserDefaultsController.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Observation channels: one registration context per purpose.
const char kNotesListChannel = 0;
// Only the addresses of these constants serve as contexts; their values are not read. An observer
// has to be removed with the address it was added with.
const char kFieldChangeChannel = 0;
const char kWindowStateChannel = 0;

// The element types that occur among all notes, hidden ones included, each given once: the source
// of the filter popup.
const QString kElementTypesPath = QStringLiteral("arrangedObjects.@distinctUnionOfObjects.elementType");
const QString kSelectedDurationsPath = QStringLiteral("selectedObjects.convertedDuration");
const QString kOutIsLastFramePath = QStringLiteral("values.KLTimecodeOutIsLastFrame");
const QString kDurationInFramesPath = QStringLiteral("values.KLTimecodeDurationInFrames");
const QStringList kProgramTimecodeColumns = {QStringLiteral("pgmInTC"), QStringLiteral("pgmOutTC"),
                                             QStringLiteral("duration")};

// Gives no timecode for an invalid value as well as for one of another type, so callers can pass
// old values and field contents without testing them first.
std::optional<KLTimecode> timecodeFrom(const QVariant& value) {
  if (!value.isValid() || !value.canConvert<KLTimecode>()) return std::nullopt;
  return value.value<KLTimecode>();
}

// Orders timecodes by frame count since zero; absent ones first.
int compareTimecodes(const QVariant& a, const QVariant& b) {
  const auto x = timecodeFrom(a);
  const auto y = timecodeFrom(b);
  if (!x || !y) return x.has_value() == y.has_value() ? 0 : (x ? 1 : -1);
  return x->compare(*y);
}

// Keeps the digits and lets the frame count change: 01:00:00:00 is 90000 frames at 25 fps and
// 108000 at 30 fps.
KLTimecode digitsInFormat(const KLTimecode& tc, const KLTimecode& format) { return tc.withDigitsInFormat(format.format()); }

QString formatNameOf(const KLTimecode& tc) { return QString::fromStdString(tc.formatName()); }

KLObjectList objectList(const KLEditorNoteList& notes) { return KLObjectList(notes.begin(), notes.end()); }

// Objects that are not notes are left out, so the result can be shorter than the list passed in.
KLEditorNoteList noteList(const KLObjectList& objects) {
  KLEditorNoteList notes;
  notes.reserve(objects.size());
  for (const KLObjectPtr& object : objects) {
    if (auto note = std::dynamic_pointer_cast<KLEditorNote>(object)) notes.append(std::move(note));
  }
  return notes;
}

}  // namespace

KLEditorNotesWindowController::KLEditorNotesWindowController()
    : converter_(std::make_shared<KLTimecodeConverter>()),
      tableModel_(std::make_unique<KLArrayTableModel>(shownNotes_)) {
  // New notes are selected by insertEditorNotes itself, and on the filtered list only.
  allNotes_.setSelectsInsertedObjects(false);
  shownNotes_.setSelectsInsertedObjects(false);
  summaryTimer_.setSingleShot(true);
  // An interval of 0 fires once control is back in the event loop, so a run of changes, such as a
  // ripple over many notes, ends in one refresh instead of one per note.
  summaryTimer_.setInterval(0);
  connect(&summaryTimer_, &QTimer::timeout, this, [this] { refreshSummary(); });
  const QStringList titles = KLEditorNotesDocument::columnTitles();
  // The third entry is the key the table reads: program timecodes come from converted keys and so
  // follow the display format, source timecodes from the stored values. The first column has no
  // key and takes its number from objectValueForTableColumn. The formatters are members handed
  // over by address, so a change to one shows when its column is refreshed.
  tableModel_->setColumns({
      {"#", titles.value(0), QString(), nullptr, false},
      {"pgmInTC", titles.value(1), "convertedPgmInTC", &pgmInTCFormatter_, true},
      {"pgmOutTC", titles.value(2), "convertedPgmOutTC", &pgmOutTCFormatter_, true},
      {"duration", titles.value(3), "convertedDuration", &pgmDurTCFormatter_, true},
      {"elementType", titles.value(4), "elementType", nullptr, true},
      {"elementName", titles.value(5), "elementName", nullptr, true},
      {"title", titles.value(6), "title", nullptr, true},
      {"sourceName", titles.value(7), "sourceName", nullptr, true},
      {"sourceInTC", titles.value(8), "sourceInTC", &srcTCFormatter_, true},
      {"sourceOutTC", titles.value(9), "sourceOutTC", &srcTCFormatter_, true},
  });
}

KLEditorNotesWindowController::~KLEditorNotesWindowController() {
  // Teardown: the window's own observations and bindings go first, then the
  // document's, then the window itself.
  bindings_.clear();
  stateTokens_.clear();
  // windowDidLoad sets this flag after registering these observers; if the window was not loaded
  // there is nothing to remove.
  if (windowStateObserved_) {
    removeObserver(this, "elementTypeFilterIndex", &kWindowStateChannel);
    removeObserver(this, "searchString", &kWindowStateChannel);
    allNotes_.removeObserver(this, kElementTypesPath, &kWindowStateChannel);
    shownNotes_.removeObserver(this, kSelectedDurationsPath, &kWindowStateChannel);
    KLUserDefaultsController& defaults = KLUserDefaultsController::sharedUserDefaultsController();
    defaults.removeObserver(this, kOutIsLastFramePath, &kWindowStateChannel);
    defaults.removeObserver(this, kDurationInFramesPath, &kWindowStateChannel);
    unbind("preserveDurationMode");
    unbind("rippleUpdateMode");
  }
  // Detaching takes the same path as a change of document, so the tracked notes lose their
  // observers and the undo manager drops the steps that point at this object.
  if (document_) setDocument(nullptr);
  removeAllObservations();
  delete window_.data();
}

std::shared_ptr<KLEditorNotesWindowController> KLEditorNotesWindowController::initWithWindowNibName(const QString&) {
  KLLog(QStringLiteral("%1: %2 not supported; use init instead!").arg(className(), "initWithWindowNibName:"));
  return nullptr;
}

const KLClassDescription& KLEditorNotesWindowController::classDescription() const {
  using C = KLEditorNotesWindowController;
  // The lists in braces name the keys a derived value depends on: a change of preserveDurationMode
  // is reported for its image and tooltip too. updateModeButtons relies on this, as it is driven
  // by the two image keys.
  static const KLClassDescription description =
      KLClassDescription()
          .property("preserveDurationMode", &C::preserveDurationMode, &C::setPreserveDurationMode)
          .property("rippleUpdateMode", &C::rippleUpdateMode, &C::setRippleUpdateMode)
          .property("searchString", &C::searchString, &C::setSearchString)
          .property("elementTypeFilterIndex", &C::elementTypeFilterIndex, &C::setElementTypeFilterIndex)
          .readOnly("durationModeButtonImage", &C::durationModeButtonImage, {"preserveDurationMode"})
          .readOnly("rippleModeButtonImage", &C::rippleModeButtonImage, {"rippleUpdateMode"})
          .readOnly("durationModeButtonToolTip", &C::durationModeButtonToolTip, {"preserveDurationMode"})
          .readOnly("rippleModeButtonToolTip", &C::rippleModeButtonToolTip, {"rippleUpdateMode"});
  return description;
}

// The fields of a note whose changes become undo steps, by way of fieldChanged; a new editable
// field has to be listed here to be undoable in the same way. Observers are added and removed with
// this one list, so the two always match.
const QStringList& KLEditorNotesWindowController::observedNoteKeys() {
  static const QStringList keys = {"pgmInTC",    "pgmOutTC",   "title",      "elementName",
                                   "elementType", "sourceName", "sourceInTC", "sourceOutTC"};
  return keys;
}

QVariantMap KLEditorNotesWindowController::editingSettingsInitialValues() {
  return {
      {KLSettingKeys::outIsLastFrame, false},
      {KLSettingKeys::durationInFrames, false},
      {KLSettingKeys::preserveDuration, false},
      {KLSettingKeys::rippleForward, false},
  };
}

KLUndoManager* KLEditorNotesWindowController::undoManager() const {
  return document_ ? &document_->undoManager() : nullptr;
}

// Attaching and detaching

void KLEditorNotesWindowController::setDocument(KLPlatformDocument* platformDocument) {
  // Setting the document that is already attached does nothing, so its undo steps and observers
  // survive a repeated call.
  if (platformDocument == document_) return;
  if (document_) {
    KLEditorNotesDocument* old = document_;
    for (auto it = tracked_.begin(); it != tracked_.end();) {
      for (const QString& key : observedNoteKeys()) it->second->removeObserver(this, key, &kFieldChangeChannel);
      // erase returns the next entry, which keeps the loop valid while it empties the map.
      it = tracked_.erase(it);
    }
    old->removeObserver(this, "programName", &kFieldChangeChannel);
    old->removeObserver(this, "programDescrip", &kFieldChangeChannel);
    old->removeObserver(this, "programStartTC", &kFieldChangeChannel);
    old->removeObserver(this, "editorNotes", &kNotesListChannel);
    // The insert, remove and sorting steps capture this controller as a bare pointer, so they must
    // not stay behind in a document it no longer serves.
    old->undoManager().removeAllActionsWithTarget(this);
    bindings_.clear();
    allNotes_.unbindContent();
    shownNotes_.unbindContent();
    document_ = nullptr;
  }
  if (!platformDocument) return;
  auto* document = dynamic_cast<KLEditorNotesDocument*>(platformDocument);
  if (!document) {
    // The former document is detached by now, so an object of the wrong type leaves the controller
    // without a document.
    KLLog(QStringLiteral("%1: setDocument: not an editor-notes document").arg(className()));
    return;
  }
  // The old value is asked for because fieldChanged puts it into the undo step.
  document->addObserver(this, "programName", KLObserving::Old, &kFieldChangeChannel);
  document->addObserver(this, "programDescrip", KLObserving::Old, &kFieldChangeChannel);
  document->addObserver(this, "programStartTC", KLObserving::Old, &kFieldChangeChannel);
  // Initial reports the present list as a Setting change, which makes notesListChanged track the
  // notes already there. document_ is still null at that point, and tracking does not need it.
  document->addObserver(this, "editorNotes", KLObserving::New | KLObserving::Old | KLObserving::Initial,
                        &kNotesListChannel);
  document_ = document;
  // Bound after tracking has begun, so the notes already have their converter when the lists
  // present converted values.
  allNotes_.bindContent(document, "editorNotes");
  shownNotes_.bindContent(document, "editorNotes");
  // Needs document_ to be set, and brings the converter to the new document's start and format.
  programStartChanged();
  if (window_) updateProgramFields();
}

void KLEditorNotesWindowController::trackNotes(const KLObjectList& notes) {
  for (const KLObjectPtr& object : notes) {
    auto note = std::dynamic_pointer_cast<KLEditorNote>(object);
    // A note already tracked is skipped: a second set of observers would register each edit for
    // undo twice. The map holds a shared pointer, which keeps the note alive for as long as it is
    // observed.
    if (!note || tracked_.count(note.get())) continue;
    note->setTimecodeConverter(converter_);
    for (const QString& key : observedNoteKeys()) {
      note->addObserver(this, key, KLObserving::New | KLObserving::Old, &kFieldChangeChannel);
    }
    tracked_.emplace(note.get(), note);
  }
}

void KLEditorNotesWindowController::untrackNotes(const KLObjectList& notes) {
  for (const KLObjectPtr& object : notes) {
    const auto it = tracked_.find(object.get());
    if (it == tracked_.end()) continue;
    // A copy of the pointer, since erasing the map entry may drop the last owner while the
    // observers still have to be removed.
    const KLEditorNotePtr note = it->second;
    tracked_.erase(it);
    note->setTimecodeConverter(nullptr);
    for (const QString& key : observedNoteKeys()) note->removeObserver(this, key, &kFieldChangeChannel);
  }
}

// Turns the bare pointer of a notification into a shared one, which undo steps can hold. The
// result is null for an object that is not tracked, and fieldChanged then ignores the change.
KLEditorNotePtr KLEditorNotesWindowController::noteFor(KLObservable* object) const {
  const auto it = tracked_.find(object);
  return it == tracked_.end() ? nullptr : it->second;
}

// Observation

void KLEditorNotesWindowController::observeValueForKeyPath(const QString& keyPath, KLObservable* object,
                                                           const KLChange& change, KLObservationContext context) {
  if (context == &kNotesListChannel) {
    notesListChanged(change);
  } else if (context == &kFieldChangeChannel) {
    fieldChanged(keyPath, object, change);
  } else if (context == &kWindowStateChannel) {
    windowStateChanged(keyPath, object, change);
  }
}

void KLEditorNotesWindowController::notesListChanged(const KLChange& change) {
  switch (change.kind) {
    case KLChangeKind::Setting: {
      // The whole list (also the first notification at attach): notes that
      // left are no longer tracked, new ones are.
      const KLObjectList current = change.newValue.value<KLObjectList>();
      std::unordered_set<KLObservable*> present;
      for (const KLObjectPtr& note : current) present.insert(note.get());
      // Collected first, because untrackNotes erases from tracked_ and would break a loop still
      // running over it.
      KLObjectList gone;
      for (const auto& [pointer, note] : tracked_) {
        if (!present.count(pointer)) gone.append(note);
      }
      untrackNotes(gone);
      trackNotes(current);
      break;
    }
    case KLChangeKind::Insertion:
      trackNotes(change.newObjects);
      break;
    case KLChangeKind::Removal:
      untrackNotes(change.oldObjects);
      break;
    case KLChangeKind::Replacement:
      break;
  }
}

// Turns a change of a stored value into its undo step. The step sets the old value through the
// same key; that change comes back here and registers the opposite step, which is how redo arises.
// A new program start also goes on to programStartChanged, and a note's new in or out point to
// timecodeChangeRule.
void KLEditorNotesWindowController::fieldChanged(const QString& key, KLObservable* object, const KLChange& change) {
  if (!document_) return;
  KLUndoManager& undo = document_->undoManager();
  const QVariant previous = change.oldValue;
  if (object == document_) {
    KLEditorNotesDocument* document = document_;
    undo.registerUndo(document, [document, key, previous] { document->setValueForKey(previous, key); });
    // Undo and redo keep the name of the step they run.
    const bool naming = !undo.isUndoing() && !undo.isRedoing();
    if (key == QLatin1String("programName")) {
      if (naming) undo.setActionName("Program Name");
    } else if (key == QLatin1String("programDescrip")) {
      if (naming) undo.setActionName("Program Notes");
    } else if (key == QLatin1String("programStartTC")) {
      programStartChanged();
      if (naming) undo.setActionName("Program Start");
    }
    if (window_) updateProgramFields();
    return;
  }
  const KLEditorNotePtr note = noteFor(object);
  if (!note) return;
  // The closure shares ownership, so the note outlives its removal from the list while a step
  // refers to it. Registered before the rule runs, the user's own edit comes first and the moves
  // it causes are undone before it.
  undo.registerUndo(note.get(), [note, key, previous] { note->setValueForKey(previous, key); });
  if (key == QLatin1String("pgmInTC") || key == QLatin1String("pgmOutTC")) {
    timecodeChangeRule(*note, key, timecodeFrom(previous));
    // A note's length changed without any change of the lists or the
    // selection: the total follows once this event is over.
    if (window_) refreshSummaryLater();
  }
}

void KLEditorNotesWindowController::windowStateChanged(const QString& keyPath, KLObservable* object,
                                                       const KLChange& change) {
  // A new set of types refills the popup, a new filter index or search text rebuilds the filter, a
  // new selection refreshes the totals, and a changed setting goes to the formatters.
  if (keyPath == kElementTypesPath) {
    rebuildElementTypePopUp();
  } else if (keyPath == QLatin1String("elementTypeFilterIndex") || keyPath == QLatin1String("searchString")) {
    rebuildFilter();
  } else if (object == &shownNotes_ && keyPath == kSelectedDurationsPath) {
    refreshSummary();
  } else if (object == &KLUserDefaultsController::sharedUserDefaultsController()) {
    settingChanged(keyPath, change.newValue);
  } else {
    KLLog(QStringLiteral("%1: unhandled observation of %2 %3!")
              .arg(className(), QString::asprintf("%p", static_cast<const void*>(object)), keyPath));
  }
}

// Preserve duration and ripple

void KLEditorNotesWindowController::timecodeChangeRule(KLEditorNote& note, const QString& key,
                                                       const std::optional<KLTimecode>& previous) {
  // Moves other timecodes after one was edited. Values set in here return through fieldChanged,
  // which still registers undo for them, but the flag stops them from starting the rule again.
  // Undo and redo are left out because the dependent moves have steps of their own and would
  // otherwise be applied twice.
  KLUndoManager& undo = document_->undoManager();
  if (doingRecursiveUpdate_ || undo.isUndoing() || undo.isRedoing()) return;
  doingRecursiveUpdate_ = true;
  const bool inPoint = key == QLatin1String("pgmInTC");
  const std::optional<KLTimecode> current = inPoint ? note.pgmInTC() : note.pgmOutTC();
  // How far the edited point moved, in frames: from 100 to 110 gives 10, from 100 to 90 gives -10.
  // A cleared point gives 0, so the others keep their place.
  const std::int32_t delta = current ? current->framesSinceTimecode(previous) : 0;
  const auto moved = [delta](const std::optional<KLTimecode>& tc) -> std::optional<KLTimecode> {
    if (!tc) return std::nullopt;
    return tc->timecodeByAddingFrames(delta);
  };

  // The opposite point moves by the same amount: a note from 100 to 150 whose in point goes to 110
  // ends at 160 and stays 50 frames long. A missing opposite point stays missing.
  if (preserveDurationMode_) {
    if (inPoint) {
      note.setPgmOutTC(moved(note.pgmOutTC()));
    } else {
      note.setPgmInTC(moved(note.pgmInTC()));
    }
  }

  if (rippleUpdateMode_) {
    // The full list, so notes the filter hides move as well. It is copied before values change,
    // and sorting is off meanwhile so that the lists do not rearrange after each single move.
    const KLObjectList snapshot = allNotes_.arrangedObjects();
    suspendEditorNoteTableSorting(true);
    // For an in edit the ripple starts where the note began before the edit; for an out edit, at
    // the note's in point as it stands now.
    const std::optional<KLTimecode> reference = inPoint ? previous : note.pgmInTC();
    const std::int32_t referenceFrames = reference ? reference->framesSinceZero() : 0;
    for (const KLObjectPtr& object : snapshot) {
      if (object.get() == &note) continue;
      auto* other = static_cast<KLEditorNote*>(object.get());
      const std::optional<KLTimecode> otherIn = other->pgmInTC();
      const std::int32_t otherFrames = otherIn ? otherIn->framesSinceZero() : 0;
      // Notes starting exactly at the reference move too. With an in point changed from 100 to
      // 110, a note at 99 stays, one at 100 goes to 110 and one at 250 to 260. A note without an
      // in point is compared as frame 0.
      if (otherFrames < referenceFrames) continue;
      other->setPgmInTC(moved(otherIn));
      other->setPgmOutTC(moved(other->pgmOutTC()));
    }
    suspendEditorNoteTableSorting(false);
    undo.setActionName("TC Changes");
  } else {
    undo.setActionName("TC Change");
  }
  doingRecursiveUpdate_ = false;
}

// Sets the sort orders of both lists aside or puts them back, and registers the opposite call for
// undo. Changes made between a true and a false call are undone in reverse: sorting is suspended,
// the values go back, then the order is restored. The calls must come in such pairs, since a
// second true would overwrite the saved orders with empty ones.
void KLEditorNotesWindowController::suspendEditorNoteTableSorting(bool suspend) {
  if (suspend) {
    shownNotesSortDescriptors_ = shownNotes_.sortDescriptors();
    shownNotes_.setSortDescriptors({});
    allNotesSortDescriptors_ = allNotes_.sortDescriptors();
    allNotes_.setSortDescriptors({});
  } else {
    // With nothing saved, value_or gives an empty order, which leaves the list unsorted.
    shownNotes_.setSortDescriptors(shownNotesSortDescriptors_.value_or(KLSortDescriptors()));
    shownNotesSortDescriptors_.reset();
    allNotes_.setSortDescriptors(allNotesSortDescriptors_.value_or(KLSortDescriptors()));
    allNotesSortDescriptors_.reset();
  }
  if (document_) {
    document_->undoManager().registerUndo(this, [this, suspend] { suspendEditorNoteTableSorting(!suspend); });
  }
}

// Modes

void KLEditorNotesWindowController::setPreserveDurationMode(bool on) {
  // changeValueForKey reports the change to observers, including those of the image and tooltip
  // that depend on this key.
  changeValueForKey(u"preserveDurationMode", [&] { preserveDurationMode_ = on; });
}

void KLEditorNotesWindowController::setRippleUpdateMode(bool on) {
  changeValueForKey(u"rippleUpdateMode", [&] { rippleUpdateMode_ = on; });
}

QIcon KLEditorNotesWindowController::durationModeButtonImage() const {
  return KLImages::imageNamed(preserveDurationMode_ ? "KLDurationOnButton" : "KLDurationOffButton");
}

QIcon KLEditorNotesWindowController::rippleModeButtonImage() const {
  return KLImages::imageNamed(rippleUpdateMode_ ? "KLRippleOnButton" : "KLRippleOffButton");
}

QString KLEditorNotesWindowController::durationModeButtonToolTip() const {
  return QStringLiteral("Preserve duration when changing TC (%1)").arg(preserveDurationMode_ ? "on" : "off");
}

QString KLEditorNotesWindowController::rippleModeButtonToolTip() const {
  return QStringLiteral("Ripple TC for following elements (%1)").arg(rippleUpdateMode_ ? "on" : "off");
}

void KLEditorNotesWindowController::toggleDurationModeAction() {
  // Writes the setting and not the member: the binding made in windowDidLoad brings the new value
  // to setPreserveDurationMode, the same way a change made elsewhere arrives.
  KLUserDefaultsController::sharedUserDefaultsController().setValueForSetting(!preserveDurationMode_,
                                                                              KLSettingKeys::preserveDuration);
}

void KLEditorNotesWindowController::toggleRippleModeAction() {
  KLUserDefaultsController::sharedUserDefaultsController().setValueForSetting(!rippleUpdateMode_,
                                                                              KLSettingKeys::rippleForward);
}

void KLEditorNotesWindowController::updateModeButtons() {
  if (!window_) return;
  durationButton_->setIcon(durationModeButtonImage());
  durationButton_->setToolTip(durationModeButtonToolTip());
  // A click has already flipped the checkable button by itself, so its state is set again from the
  // mode, which decides.
  durationButton_->setChecked(preserveDurationMode_);
  rippleButton_->setIcon(rippleModeButtonImage());
  rippleButton_->setToolTip(rippleModeButtonToolTip());
  rippleButton_->setChecked(rippleUpdateMode_);
}

// Filter, search and summary

void KLEditorNotesWindowController::setSearchString(const QString& text) {
  changeValueForKey(u"searchString", [&] {
    // Set before the field, because setText emits textChanged: the handler compares the text with
    // searchString_, finds them equal and stops there.
    searchString_ = text;
    if (searchField_ && searchField_->text() != text) searchField_->setText(text);
  });
}

void KLEditorNotesWindowController::setElementTypeFilterIndex(qint64 index) {
  changeValueForKey(u"elementTypeFilterIndex", [&] {
    elementTypeFilterIndex_ = index;
    // An index beyond the popup's entries is stored but not selected. The flag keeps
    // currentIndexChanged from calling this setter again, and its former value is put back
    // afterwards so that an outer rebuild would not be ended early.
    if (elementTypePopUp_ && elementTypePopUp_->currentIndex() != index && index < elementTypePopUp_->count()) {
      const bool rebuilding = rebuildingPopUp_;
      rebuildingPopUp_ = true;
      elementTypePopUp_->setCurrentIndex(int(index));
      rebuildingPopUp_ = rebuilding;
    }
  });
}

void KLEditorNotesWindowController::showAllAction() {
  // Entry 0 of the popup is "All", which adds no type condition to the filter.
  setElementTypeFilterIndex(0);
  setSearchString(QStringLiteral(""));
}

void KLEditorNotesWindowController::rebuildElementTypePopUp() {
  if (!elementTypePopUp_) return;
  QString remembered;
  // The choice is remembered by its text, since its place can shift: with All, Graphic and Title,
  // Title is entry 2, and a new type Caption makes it entry 3.
  const bool remembers = elementTypeFilterIndex_ != 0;
  if (remembers) remembered = elementTypePopUp_->currentText();

  QStringList types;
  for (const QVariant& value : allNotes_.valueForKeyPath(kElementTypesPath).toList()) {
    if (value.isValid()) types.append(value.toString());
  }
  std::stable_sort(types.begin(), types.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });

  // Clearing and refilling change the current index by themselves; the flag hides those signals,
  // so the filter index is not overwritten halfway.
  rebuildingPopUp_ = true;
  elementTypePopUp_->clear();
  elementTypePopUp_->addItem(QStringLiteral("All"));
  elementTypePopUp_->addItems(types);
  const qsizetype found = remembers ? types.indexOf(remembered) : -1;
  // One is added for "All" in front of the types. A type that no longer occurs gives -1 and falls
  // back to entry 0.
  elementTypePopUp_->setCurrentIndex(found >= 0 ? int(found) + 1 : 0);
  rebuildingPopUp_ = false;
  // Goes through the setter so that observers run rebuildFilter, which reads the type's text at
  // the new index.
  setElementTypeFilterIndex(elementTypePopUp_->currentIndex());
}

// A note is shown when both conditions hold: at least one of four text fields contains the search
// text, ignoring case and accents, and the element type equals the popup's choice. An empty search
// or entry 0 adds no condition; with neither, the filter is removed altogether.
void KLEditorNotesWindowController::rebuildFilter() {
  QList<KLPredicate> conditions;
  if (!searchString_.isEmpty()) {
    QList<KLPredicate> anyField;
    for (const char* key : {"elementType", "elementName", "title", "sourceName"}) {
      // The search text is passed as an argument and is not part of the format, so quotes and
      // percent signs in it are plain characters.
      if (auto predicate = KLPredicate::predicateWithFormat("%K contains[cd] %@", {QString(key), searchString_})) {
        anyField.append(*predicate);
      }
    }
    conditions.append(KLPredicate::orPredicateWithSubpredicates(anyField));
  }
  if (elementTypeFilterIndex_ > 0 && elementTypePopUp_ && elementTypeFilterIndex_ < elementTypePopUp_->count()) {
    conditions.append(KLPredicate::equals("elementType", elementTypePopUp_->itemText(int(elementTypeFilterIndex_))));
  }
  if (conditions.isEmpty()) {
    shownNotes_.setFilterPredicate(std::nullopt);
  } else {
    shownNotes_.setFilterPredicate(KLPredicate::andPredicateWithSubpredicates(conditions));
  }
  // A new filter can put the selected note in another row, so it is scrolled back into view.
  if (table_ && shownNotes_.selectionIndex() >= 0) {
    table_->scrollTo(tableModel_->index(int(shownNotes_.selectionIndex()), 0));
  }
}

void KLEditorNotesWindowController::refreshSummaryLater() {
  // One timer, restarted rather than queued again: a refresh asked for is
  // never dropped because another one was thought to be on its way.
  summaryTimer_.start();
}

void KLEditorNotesWindowController::converterChanged() {
  // Every converted value follows the converter: the program columns and
  // the net duration.
  for (const QString& column : kProgramTimecodeColumns) tableModel_->refreshColumn(column);
  refreshSummary();
}

void KLEditorNotesWindowController::refreshSummary() {
  // This refresh also serves one that is still waiting, so the timer need not fire for it.
  summaryTimer_.stop();
  if (!summaryLabel_) return;
  const qsizetype shown = shownNotes_.arrangedObjects().size();
  const qsizetype total = allNotes_.arrangedObjects().size();
  QString text = QStringLiteral("Showing %1 of %2 notes. ").arg(shown).arg(total);
  KLObjectList summed;
  if (shown >= 1) {
    // A selection limits the sum to the selected notes; without one, all shown notes are summed.
    summed = shownNotes_.selectedObjects();
    if (!summed.isEmpty()) {
      text += QStringLiteral("Net duration for %1 selected:").arg(summed.size());
    } else {
      text += QStringLiteral("Net duration for all shown:");
      summed = shownNotes_.arrangedObjects();
    }
  }
  summaryLabel_->setText(text);
  summaryLabel_->adjustSize();
  if (shown < 1) {
    totalDurationLabel_->hide();
    return;
  }
  // A 32-bit sum, as frame counts are; it wraps as they do.
  std::uint32_t sum = 0;
  for (const KLObjectPtr& object : summed) {
    const auto duration = static_cast<const KLEditorNote*>(object.get())->convertedDuration();
    // A note without a duration adds no frames, although the number of selected notes in the text
    // includes it.
    if (duration) sum += static_cast<std::uint32_t>(duration->framesSinceZero());
  }
  const KLTimecode& display = converter_->displayPgmStartTC();
  // The sum is read in the display format: durations of 50 and 75 frames at 25 fps give 125
  // frames, which is 00:00:05:00.
  const KLTimecode net = KLTimecode::timecodeWithFramesSinceZero(static_cast<std::int32_t>(sum), display.format());
  totalDurationLabel_->setText(
      QStringLiteral("%1 (%2)").arg(QString::fromStdString(net.stringValue()), formatNameOf(display)));
  totalDurationLabel_->adjustSize();
  totalDurationLabel_->show();
}

// Formats

void KLEditorNotesWindowController::fillNativeFormatPopUp() {
  nativePopUp_->clear();
  for (const KLTimecode& format : KLTimecode::allValidFormatsArray()) {
    // Each entry carries its format as item data, which selectDocumentFormat and formatPopUpAction
    // read back.
    nativePopUp_->addItem(formatNameOf(format), QVariant::fromValue(format));
  }
}

void KLEditorNotesWindowController::selectDocumentFormat() {
  // Without a document the converter's start decides, so the popup has a valid choice before one
  // is attached.
  const KLTimecode start = document_ ? document_->programStartTC() : converter_->nativePgmStartTC();
  // A format outside the ten is offered only while it is the document's.
  const int standard = static_cast<int>(KLTimecode::allValidFormatsArray().size());
  while (nativePopUp_->count() > standard) nativePopUp_->removeItem(nativePopUp_->count() - 1);
  for (int i = 0; i < nativePopUp_->count(); ++i) {
    const KLTimecode item = nativePopUp_->itemData(i).value<KLTimecode>();
    if (item.format() == start.format()) {
      nativePopUp_->setCurrentIndex(i);
      return;
    }
  }
  // Appended behind the standard entries, which is where the loop above looks for it on the next
  // call and removes it.
  nativePopUp_->addItem(formatNameOf(start), QVariant::fromValue(start));
  nativePopUp_->setCurrentIndex(nativePopUp_->count() - 1);
}

void KLEditorNotesWindowController::formatPopUpAction(QComboBox* sender) {
  // Runs when the user picks an entry: QComboBox emits activated for that and not for
  // setCurrentIndex. Picking the native format already in use changes nothing and so leaves no
  // undo step.
  if (!sender || !document_) return;
  if (sender == nativePopUp_) {
    const KLTimecode selected = nativePopUp_->currentData().value<KLTimecode>();
    // The popups, formatters and converter follow from the program start's
    // new format (programStartChanged), as they do on undo and redo.
    if (selected.compareTimecodeFormat(document_->programStartTC()) != 0) changeNativeFormat(selected);
    return;
  }
  // A display format changes only how timecodes are shown. No note is altered, so there is nothing
  // to undo.
  applyDisplayFormat();
  table_->setFocus();
}

void KLEditorNotesWindowController::changeNativeFormat(const KLTimecode& format) {
  // The notes' digits are read in the document's format whenever the file is
  // opened: every stored timecode keeps its digits in the new format, so
  // what is shown is what will be saved. One step, not run through the
  // editing rule, with the lists re-sorted once.
  KLUndoGroup group(document_->undoManager(), QStringLiteral("Native Format"));
  // The flag keeps timecodeChangeRule from shifting other notes, while fieldChanged still
  // registers an undo step for each value. The former state is kept and put back at the end.
  const bool recursive = std::exchange(doingRecursiveUpdate_, true);
  suspendEditorNoteTableSorting(true);
  const auto relabel = [&format](const std::optional<KLTimecode>& tc) -> std::optional<KLTimecode> {
    if (!tc) return std::nullopt;
    return digitsInFormat(*tc, format);
  };
  for (const KLEditorNotePtr& note : document_->editorNotes()) {
    note->setPgmInTC(relabel(note->pgmInTC()));
    note->setPgmOutTC(relabel(note->pgmOutTC()));
    note->setSourceInTC(relabel(note->sourceInTC()));
    note->setSourceOutTC(relabel(note->sourceOutTC()));
  }
  // Comes after the notes, because this change leads to programStartChanged, which moves the
  // converter, formatters and popups to the new format; by then the notes have it too.
  document_->setProgramStartTC(digitsInFormat(document_->programStartTC(), format));
  suspendEditorNoteTableSorting(false);
  doingRecursiveUpdate_ = recursive;
}

void KLEditorNotesWindowController::nativeFormatChanged() {
  // Rebuilds what depends on the native format. The refilled display popup starts at its native
  // entry, but setCurrentIndex does not emit activated, so applyDisplayFormat has to be called
  // afterwards, as both callers do.
  const KLTimecode start = converter_->nativePgmStartTC();
  selectDocumentFormat();
  srcTCFormatter_.setReferenceFormatTC(start);
  nativeTCFormatter_.setReferenceFormatTC(start);
  displayPopUp_->clear();
  int nativeItem = 0;
  for (const KLDisplayFormatChoice& choice : KLTimecodeConverter::displayFormatChoicesForNativeTC(start)) {
    // The count before adding is the position the entry is about to get.
    if (choice.format.compareTimecodeFormat(start) == 0) nativeItem = displayPopUp_->count();
    displayPopUp_->addItem(choice.title, QVariant::fromValue(choice.format));
  }
  displayPopUp_->setCurrentIndex(nativeItem);
  tableModel_->refreshColumn("sourceInTC");
  tableModel_->refreshColumn("sourceOutTC");
}

void KLEditorNotesWindowController::applyDisplayFormat() {
  const KLTimecode native = converter_->nativePgmStartTC();
  const QVariant chosen = displayPopUp_->currentData();
  // The display start has the native start's digits in the chosen format; with no choice in the
  // popup the native format is used.
  const KLTimecode displayStart = digitsInFormat(native, chosen.isValid() ? chosen.value<KLTimecode>() : native);
  // The formatters change before the converter: its setter leads to converterChanged, which
  // refreshes the program columns and needs the new formats in place.
  pgmDurTCFormatter_.setReferenceFormatTC(displayStart);
  pgmOutTCFormatter_.setReferenceFormatTC(displayStart);
  pgmInTCFormatter_.setReferenceFormatTC(displayStart);
  converter_->setDisplayPgmStartTC(displayStart);

  // Program timecodes can be typed only in the native format; converted
  // values show in italics.
  const bool editable = displayStart.compareTimecodeFormat(native) == 0;
  for (const QString& column : kProgramTimecodeColumns) {
    tableModel_->setColumnEditable(column, editable);
    table_->formatterDelegate().setColumnItalic(column, !editable);
  }
  updateColumnTitles();
}

void KLEditorNotesWindowController::programStartChanged() {
  if (!document_) return;
  const KLTimecode start = document_->programStartTC();
  // Compared before the converter takes the new start, after which the two would be equal.
  const bool newFormat = start.compareTimecodeFormat(converter_->nativePgmStartTC()) != 0;
  converter_->setNativePgmStartTC(start);
  if (!window_) {
    // Without widgets the display keeps its own format and takes over only the new digits;
    // windowDidLoad sets up the formatters and popups later.
    converter_->setDisplayPgmStartTC(digitsInFormat(start, converter_->displayPgmStartTC()));
    return;
  }
  // With the format unchanged only the start has moved, so the popups are not rebuilt and the
  // user's display choice is kept.
  if (newFormat || displayPopUp_->count() == 0) nativeFormatChanged();
  applyDisplayFormat();
}

void KLEditorNotesWindowController::settingChanged(const QString& keyPath, const QVariant& value) {
  QString column;
  // Both settings change how a formatter presents a value, not what the notes store, so refreshing
  // the one column and the headings is enough.
  if (keyPath == kDurationInFramesPath) {
    pgmDurTCFormatter_.setShowAsFrameCount(value.toBool());
    column = "duration";
  } else if (keyPath == kOutIsLastFramePath) {
    pgmOutTCFormatter_.setSubtractFrame(value.toBool());
    column = "pgmOutTC";
  }
  if (!column.isEmpty()) tableModel_->refreshColumn(column);
  updateColumnTitles();
}

void KLEditorNotesWindowController::updateColumnTitles() {
  // The headings say how out points and durations are shown.
  const QStringList titles = KLEditorNotesDocument::columnTitles();
  tableModel_->setColumnTitle("pgmOutTC", pgmOutTCFormatter_.subtractFrame() ? titles.value(2) + " (Last Frame)"
                                                                              : titles.value(2));
  tableModel_->setColumnTitle("duration", pgmDurTCFormatter_.showAsFrameCount() ? titles.value(3) + " (Frames)"
                                                                                 : titles.value(3));
}

// Commands

void KLEditorNotesWindowController::addNewItemAction() {
  if (!document_) return;
  auto note = std::make_shared<KLEditorNote>();
  // The note is filled in before it joins the list: it is not tracked yet, so these values make no
  // undo steps of their own.
  note->setTitle(QStringLiteral("New note"));
  // Takes the type the popup filters for, as the type filter would otherwise hide the new note at
  // once.
  note->setElementType(elementTypeFilterIndex_ != 0 && elementTypePopUp_
                           ? elementTypePopUp_->itemText(int(elementTypeFilterIndex_))
                           : QStringLiteral(""));
  std::optional<KLTimecode> start;
  if (!shownNotes_.arrangedObjects().isEmpty()) {
    // The last note in the order shown, which need not be the latest in time when the table is
    // sorted by another column or filtered.
    start = static_cast<const KLEditorNote*>(shownNotes_.arrangedObjects().last().get())->pgmOutTC();
  }
  // A last note without an out point gives no place to start: the program
  // start stands in.
  if (!start) start = document_->programStartTC();
  note->setPgmInTC(start);
  // In and out are the same, so a new note starts with a length of 0.
  note->setPgmOutTC(start);
  insertEditorNotes({note});
  document_->undoManager().setActionName("New Note");
}

void KLEditorNotesWindowController::insertEditorNotes(const KLEditorNoteList& notes) {
  if (!document_) return;
  // The full list is bound to the document's notes, so adding here changes the document and,
  // through it, the filtered list and the tracking. Insert and remove register each other, which
  // gives undo and redo, and their closures hold the notes, so removed ones stay alive.
  allNotes_.addObjects(objectList(notes));
  shownNotes_.setSelectedObjects(objectList(notes));
  if (table_) {
    syncSelectionToTable();
    if (shownNotes_.selectionIndex() >= 0) {
      table_->scrollTo(tableModel_->index(int(shownNotes_.selectionIndex()), 0));
    }
    table_->setFocus();
  }
  document_->undoManager().registerUndo(this, [this, notes] { removeEditorNotes(notes); });
}

void KLEditorNotesWindowController::removeEditorNotes(const KLEditorNoteList& notes) {
  if (!document_) return;
  document_->undoManager().registerUndo(this, [this, notes] { insertEditorNotes(notes); });
  allNotes_.removeObjects(objectList(notes));
}

void KLEditorNotesWindowController::deleteItemsAction() {
  if (!document_) return;
  // The selection changes as notes go, so a copy of it is passed on and counted for the action
  // name.
  const KLEditorNoteList selected = noteList(shownNotes_.selectedObjects());
  if (selected.isEmpty()) return;
  removeEditorNotes(selected);
  document_->undoManager().setActionName(selected.size() < 2 ? "Remove Note" : "Remove Notes");
}

void KLEditorNotesWindowController::copy() {
  // Copies rows only while the table has the focus; text in a field is copied by
  // performEditCommand.
  if (!document_ || !window_ || window_->focusWidget() != table_) return;
  const QString text = document_->tabDelimitedStringRepresentingItems(KLItemScopeSelected,
                                                                      KLDocument::exportExcelFormattedText());
  QApplication::clipboard()->clear();
  QApplication::clipboard()->setText(text);
}

bool KLEditorNotesWindowController::validateEditCommand(EditCommand command) const {
  // Each command is enabled exactly when it can act on what has the focus.
  QWidget* focus = window_ ? window_->focusWidget() : nullptr;
  const QMimeData* clipboard = QApplication::clipboard()->mimeData();
  const bool clipboardHasText = clipboard && clipboard->hasText() && !clipboard->text().isEmpty();
  // The second test matters without a window: focus and table_ are then both null and would
  // compare equal.
  if (focus == table_ && table_) {
    switch (command) {
      case EditCommand::Copy:
        return !table_->selectedRows().isEmpty();
      case EditCommand::Delete:
        return !shownNotes_.selectedObjects().isEmpty();
      case EditCommand::SelectAll:
        return !shownNotes_.arrangedObjects().isEmpty();
      case EditCommand::Cut:
      case EditCommand::Paste:
        return false;
    }
  }
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    switch (command) {
      case EditCommand::Cut:
      case EditCommand::Delete:
        return line->hasSelectedText() && !line->isReadOnly();
      case EditCommand::Copy:
        return line->hasSelectedText();
      case EditCommand::Paste:
        return clipboardHasText && !line->isReadOnly();
      case EditCommand::SelectAll:
        return !line->text().isEmpty() && line->selectedText() != line->text();
    }
  }
  if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
    const bool selected = text->textCursor().hasSelection();
    switch (command) {
      case EditCommand::Cut:
      case EditCommand::Delete:
        return selected && !text->isReadOnly();
      case EditCommand::Copy:
        return selected;
      case EditCommand::Paste:
        return clipboardHasText && !text->isReadOnly();
      case EditCommand::SelectAll:
        // Lengths are compared instead of texts, because selectedText() holds U+2029 where
        // toPlainText() has a line feed.
        return !text->document()->isEmpty() && text->textCursor().selectedText().size() < text->toPlainText().size();
    }
  }
  return false;
}

void KLEditorNotesWindowController::performEditCommand(EditCommand command) {
  // Acts without repeating the checks of validateEditCommand, so callers should ask that first:
  // with no selection, for example, QLineEdit::del() removes the character after the cursor. Cut
  // and Paste do nothing in the table.
  QWidget* focus = window_ ? window_->focusWidget() : nullptr;
  if (focus == table_ && table_) {
    if (command == EditCommand::Copy) copy();
    if (command == EditCommand::Delete) deleteItemsAction();
    // The selection is set on the list, and the observer of selectionIndexes carries it to the
    // table.
    if (command == EditCommand::SelectAll) shownNotes_.setSelectionIndexes([this] {
        QList<qsizetype> all;
        for (qsizetype i = 0; i < shownNotes_.arrangedObjects().size(); ++i) all.append(i);
        return all;
      }());
    return;
  }
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    switch (command) {
      case EditCommand::Cut:
        line->cut();
        break;
      case EditCommand::Copy:
        line->copy();
        break;
      case EditCommand::Paste:
        line->paste();
        break;
      case EditCommand::Delete:
        line->del();
        break;
      case EditCommand::SelectAll:
        line->selectAll();
        break;
    }
    return;
  }
  if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
    switch (command) {
      case EditCommand::Cut:
        text->cut();
        break;
      case EditCommand::Copy:
        text->copy();
        break;
      case EditCommand::Paste:
        text->paste();
        break;
      case EditCommand::Delete:
        text->textCursor().removeSelectedText();
        break;
      case EditCommand::SelectAll:
        text->selectAll();
        break;
    }
  }
}

// Table data source, columns and sorting

QVariant KLEditorNotesWindowController::objectValueForTableColumn(const QString& identifier, int row) const {
  // The number belongs to the row and not to the note: the first row is 1, and sorting or
  // filtering numbers the notes anew.
  if (identifier == QLatin1String("#")) return row + 1;
  return {};
}

bool KLEditorNotesWindowController::shouldReorderColumn(int from, int to) const {
  // Without a table the rule is just that no column may move to position 0, where the "#" column
  // stands.
  return table_ ? table_->shouldReorderColumn(from, to) : to != 0;
}

KLSortDescriptor KLEditorNotesWindowController::sortPrototype(const QString& identifier) const {
  // Timecodes are ordered by compareTimecodes and the other columns as text without regard to
  // case. The key is the note's own and not the converted one, so the display format does not
  // affect the order. "#" gives an empty descriptor, which sortByColumn takes as not sortable.
  static const QStringList timecodeKeys = {"pgmInTC", "pgmOutTC", "duration", "sourceInTC", "sourceOutTC"};
  if (timecodeKeys.contains(identifier)) return KLSortDescriptor(identifier, true, compareTimecodes, "compare:");
  if (identifier.isEmpty() || identifier == QLatin1String("#")) return {};
  return KLSortDescriptor::caseInsensitive(identifier, true);
}

void KLEditorNotesWindowController::sortByColumn(const QString& identifier) {
  const KLSortDescriptor prototype = sortPrototype(identifier);
  if (prototype.keyPath().isEmpty()) return;
  KLSortDescriptors order = shownNotes_.sortDescriptors();
  // A click on the leading column reverses it; another column moves to the front and the earlier
  // ones remain to settle ties. From pgmInTC, duration, a click on elementType gives elementType,
  // pgmInTC, duration, and one on duration then gives duration, elementType, pgmInTC. Removing the
  // old entry keeps each key in the order once.
  if (!order.isEmpty() && order.first().keyPath() == prototype.keyPath()) {
    order.first() = order.first().reversed();
  } else {
    order.removeIf([&](const KLSortDescriptor& d) { return d.keyPath() == prototype.keyPath(); });
    order.prepend(prototype);
  }
  shownNotes_.setSortDescriptors(order);
  if (table_) {
    const int column = tableModel_->columnWithIdentifier(identifier);
    table_->horizontalHeader()->setSortIndicator(
        column, order.first().ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
  }
}

// Selection, both ways

void KLEditorNotesWindowController::syncSelectionToTable() {
  // The flag breaks the circle: selecting rows notifies syncSelectionFromTable, which would write
  // the same selection back to the list.
  if (!table_ || syncingSelection_) return;
  syncingSelection_ = true;
  table_->setSelectedRows(shownNotes_.selectionIndexes());
  syncingSelection_ = false;
}

void KLEditorNotesWindowController::syncSelectionFromTable() {
  // Rows leaving while the arrangement changes are not deselected by the
  // user: a selected note that moves stays selected.
  if (syncingSelection_ || tableModel_->isChangingArrangement()) return;
  syncingSelection_ = true;
  QList<qsizetype> rows;
  for (const int row : table_->selectedRows()) rows.append(row);
  shownNotes_.setSelectionIndexes(rows);
  syncingSelection_ = false;
}

// The window

QMainWindow* KLEditorNotesWindowController::window() {
  // Built on the first call; later calls return the same window while it exists.
  if (!window_) loadWindow();
  return window_;
}

void KLEditorNotesWindowController::showWindow() {
  QMainWindow* shown = window();
  shown->show();
  shown->raise();
  shown->activateWindow();
}

// These accessors go through window() because the widget pointers are set only when the window is
// built. Asking for one therefore loads the window, without showing it.
KLTableView* KLEditorNotesWindowController::notesTableView() { return window() ? table_ : nullptr; }
QComboBox* KLEditorNotesWindowController::nativeFormatPopUp() { return window() ? nativePopUp_ : nullptr; }
QComboBox* KLEditorNotesWindowController::displayFormatPopUp() { return window() ? displayPopUp_ : nullptr; }
QComboBox* KLEditorNotesWindowController::elementTypeFilterPopUp() { return window() ? elementTypePopUp_ : nullptr; }
QLabel* KLEditorNotesWindowController::summaryLabel() { return window() ? summaryLabel_ : nullptr; }
QLabel* KLEditorNotesWindowController::totalDurationLabel() { return window() ? totalDurationLabel_ : nullptr; }
KLTextField* KLEditorNotesWindowController::programNameField() { return window() ? programNameField_ : nullptr; }
KLFormattedField* KLEditorNotesWindowController::programStartField() { return window() ? programStartField_ : nullptr; }
KLCommitTextEdit* KLEditorNotesWindowController::programNotesField() { return window() ? programNotesField_ : nullptr; }
QLineEdit* KLEditorNotesWindowController::searchField() { return window() ? searchField_ : nullptr; }
QToolButton* KLEditorNotesWindowController::durationModeButton() { return window() ? durationButton_ : nullptr; }
QToolButton* KLEditorNotesWindowController::rippleModeButton() { return window() ? rippleButton_ : nullptr; }
QPushButton* KLEditorNotesWindowController::showAllButton() { return window() ? showAllButton_ : nullptr; }
QToolButton* KLEditorNotesWindowController::addButton() { return window() ? addButton_ : nullptr; }
QToolButton* KLEditorNotesWindowController::deleteButton() { return window() ? deleteButton_ : nullptr; }

void KLEditorNotesWindowController::loadWindow() {
  // The signal goes out last, when the widgets, observers and first values are in place.
  buildWidgets();
  windowDidLoad();
  Q_EMIT windowLoaded();
}

void KLEditorNotesWindowController::updateProgramFields() {
  if (!window_ || !document_) return;
  programNameField_->setCommittedText(document_->programName());
  // Shown as a committed value, so that leaving the field later does not count as an edit by the
  // user.
  programNotesField_->setCommittedText(document_->programDescrip());
  programStartField_->setObjectValue(QVariant::fromValue(document_->programStartTC()));
}

void KLEditorNotesWindowController::buildWidgets() {
  window_ = new QMainWindow;
  window_->setObjectName(className());
  // Closing only hides the window, so its widgets stay valid; the controller deletes it in its
  // destructor.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->resize(1180, 680);
  auto* central = new QWidget(window_);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(12, 10, 12, 8);
  layout->setSpacing(8);

  // Program fields and formats.
  auto* program = new QGridLayout;
  program->setHorizontalSpacing(8);
  program->setVerticalSpacing(6);
  programNameField_ = new KLTextField(central);
  programNameField_->setObjectName("programNameField");
  programNameField_->setPlaceholderText("Program name");
  programStartField_ = new KLFormattedField(nativeTCFormatter_, central);
  programStartField_->setObjectName("programStartField");
  programStartField_->setMaximumWidth(120);
  programStartField_->setToolTip("The timecode of the program's first frame, in its native format");
  nativePopUp_ = new QComboBox(central);
  nativePopUp_->setObjectName("nativeFormatPopUp");
  nativePopUp_->setToolTip("The native timecode format of the program");
  displayPopUp_ = new QComboBox(central);
  displayPopUp_->setObjectName("displayFormatPopUp");
  displayPopUp_->setToolTip("The format the program timecodes are shown in");
  displayPopUp_->setMinimumContentsLength(22);
  programNotesField_ = new KLCommitTextEdit(central);
  programNotesField_->setObjectName("programNotesField");
  programNotesField_->setPlaceholderText("Program notes");
  programNotesField_->setFixedHeight(programNotesField_->fontMetrics().lineSpacing() * 3 + 12);
  program->addWidget(new QLabel("Program:", central), 0, 0, Qt::AlignRight);
  program->addWidget(programNameField_, 0, 1);
  program->addWidget(new QLabel("Start:", central), 0, 2, Qt::AlignRight);
  program->addWidget(programStartField_, 0, 3);
  program->addWidget(new QLabel("Native:", central), 0, 4, Qt::AlignRight);
  program->addWidget(nativePopUp_, 0, 5);
  program->addWidget(new QLabel("Display:", central), 0, 6, Qt::AlignRight);
  program->addWidget(displayPopUp_, 0, 7);
  program->addWidget(new QLabel("Notes:", central), 1, 0, Qt::AlignRight | Qt::AlignTop);
  program->addWidget(programNotesField_, 1, 1, 1, 7);
  program->setColumnStretch(1, 1);
  layout->addLayout(program);

  // Modes, filter and search.
  auto* bar = new QHBoxLayout;
  bar->setSpacing(6);
  durationButton_ = new QToolButton(central);
  durationButton_->setObjectName("durationModeButton");
  rippleButton_ = new QToolButton(central);
  rippleButton_->setObjectName("rippleModeButton");
  durationButton_->setText("Preserve Duration");
  rippleButton_->setText("Ripple");
  for (QToolButton* button : {durationButton_, rippleButton_}) {
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setIconSize(QSize(30, 20));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  elementTypePopUp_ = new QComboBox(central);
  elementTypePopUp_->setObjectName("elementTypeFilterPopUp");
  elementTypePopUp_->setMinimumContentsLength(12);
  elementTypePopUp_->setToolTip("Show only the notes of one kind");
  searchField_ = new QLineEdit(central);
  searchField_->setObjectName("searchField");
  searchField_->setPlaceholderText("Search kind, name, description, source");
  searchField_->setClearButtonEnabled(true);
  searchField_->setMinimumWidth(260);
  showAllButton_ = new QPushButton("Show All", central);
  showAllButton_->setObjectName("showAllButton");
  bar->addWidget(durationButton_);
  bar->addWidget(rippleButton_);
  bar->addStretch(1);
  bar->addWidget(new QLabel("Kind:", central));
  bar->addWidget(elementTypePopUp_);
  bar->addWidget(searchField_);
  bar->addWidget(showAllButton_);
  layout->addLayout(bar);

  // The notes.
  table_ = new KLTableView(central);
  table_->setObjectName("notesTableView");
  table_->setModel(tableModel_.get());
  // Supplies the "#" column, which has no key in the model.
  table_->formatterDelegate().setDataSource(
      [this](const QString& identifier, int row) { return objectValueForTableColumn(identifier, row); });
  QHeaderView* header = table_->horizontalHeader();
  header->setSortIndicatorShown(true);
  header->setSectionsClickable(true);
  // The columns fit the window as it opens; the description takes what the
  // window gains when it grows.
  const QFontMetrics metrics(table_->font());
  // Measured in the delegate's number font, whose digits need not be as wide as those of the
  // table's font.
  const int timecodeWidth =
      QFontMetrics(KLFormatterDelegate::numberFont(table_->font())).horizontalAdvance("00:00:00;00") + 24;
  const std::pair<const char*, int> widths[] = {
      {"#", metrics.horizontalAdvance("00000") + 12},
      {"pgmInTC", timecodeWidth},
      {"pgmOutTC", timecodeWidth},
      {"duration", timecodeWidth},
      {"elementType", metrics.horizontalAdvance("Lower Third") + 16},
      {"elementName", metrics.horizontalAdvance("Title Card 10") + 16},
      {"sourceName", metrics.horizontalAdvance("A001_C003") + 24},
      {"sourceInTC", timecodeWidth},
      {"sourceOutTC", timecodeWidth},
  };
  // The title column has no entry here because it is set to stretch below.
  for (const auto& [identifier, width] : widths) table_->setColumnWidth(tableModel_->columnWithIdentifier(identifier), width);
  header->setMinimumSectionSize(metrics.horizontalAdvance("00") + 12);
  header->setSectionResizeMode(tableModel_->columnWithIdentifier("title"), QHeaderView::Stretch);
  layout->addWidget(table_, 1);
  // The notes have the keyboard when the window opens.
  table_->setFocus();

  // Commands and summary.
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(0);
  addButton_ = new QToolButton(central);
  addButton_->setObjectName("addButton");
  addButton_->setIcon(KLImages::imageNamed("KLAddButton"));
  addButton_->setToolTip("Add a note after the last one shown");
  deleteButton_ = new QToolButton(central);
  deleteButton_->setObjectName("deleteButton");
  deleteButton_->setIcon(KLImages::imageNamed("KLRemoveButton"));
  deleteButton_->setToolTip("Delete the selected notes");
  summaryLabel_ = new QLabel(central);
  summaryLabel_->setObjectName("summaryLabel");
  totalDurationLabel_ = new QLabel(central);
  totalDurationLabel_->setObjectName("totalDurationLabel");
  QFont bold = totalDurationLabel_->font();
  bold.setBold(true);
  totalDurationLabel_->setFont(bold);
  totalDurationLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  totalDurationLabel_->setIndent(4);
  bottom->addWidget(addButton_);
  bottom->addWidget(deleteButton_);
  bottom->addSpacing(12);
  bottom->addWidget(summaryLabel_);
  bottom->addWidget(totalDurationLabel_);
  bottom->addStretch(1);
  layout->addLayout(bottom);
  window_->setCentralWidget(central);

  // Connections: widgets to the controller.
  connect(nativePopUp_, &QComboBox::activated, this, [this] { formatPopUpAction(nativePopUp_); });
  connect(displayPopUp_, &QComboBox::activated, this, [this] { formatPopUpAction(displayPopUp_); });
  // Unlike activated, currentIndexChanged also fires for changes made by code, hence the test of
  // the flag. An index of -1 means an emptied popup and is no filter.
  connect(elementTypePopUp_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!rebuildingPopUp_ && index >= 0) setElementTypeFilterIndex(index);
  });
  connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text != searchString_) setSearchString(text);
  });
  connect(showAllButton_, &QPushButton::clicked, this, [this] { showAllAction(); });
  connect(addButton_, &QToolButton::clicked, this, [this] { addNewItemAction(); });
  connect(deleteButton_, &QToolButton::clicked, this, [this] { deleteItemsAction(); });
  connect(durationButton_, &QToolButton::clicked, this, [this] { toggleDurationModeAction(); });
  connect(rippleButton_, &QToolButton::clicked, this, [this] { toggleRippleModeAction(); });
  connect(programNameField_, &KLTextField::committed, this, [this](const QString& text) {
    // The comparison keeps an unchanged text from reaching the setter and leaving an undo step
    // without effect.
    if (document_ && text != document_->programName()) document_->setProgramName(text);
  });
  connect(programNotesField_, &KLCommitTextEdit::committed, this, [this](const QString& text) {
    if (document_ && text != document_->programDescrip()) document_->setProgramDescrip(text);
  });
  connect(programStartField_, &KLFormattedField::committed, this, [this](const QVariant& value) {
    const auto start = timecodeFrom(value);
    if (!document_ || !start) return;
    const KLTimecode& current = document_->programStartTC();
    // Starts in different formats can have the same frame count, so the format is compared as
    // well.
    if (start->compare(current) != 0 || !start->hasSameFormat(current)) document_->setProgramStartTC(*start);
  });
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    // sectionClicked gives the logical index, which still names the right model column after the
    // user has moved columns.
    if (column >= 0 && column < tableModel_->columns().size()) sortByColumn(tableModel_->columns()[column].identifier);
  });
  // The selection model comes with setModel, so this connection has to be made after it.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { syncSelectionFromTable(); });
  // A reset drops the view's selection, and inserted or removed rows shift it, so the list's
  // selection is applied again each time.
  connect(tableModel_.get(), &QAbstractItemModel::modelReset, this, [this] { syncSelectionToTable(); });
  connect(tableModel_.get(), &QAbstractItemModel::rowsInserted, this, [this] { syncSelectionToTable(); });
  connect(tableModel_.get(), &QAbstractItemModel::rowsRemoved, this, [this] { syncSelectionToTable(); });
  // Rows below an inserted or removed one get a new number in the "#" column although their notes
  // did not change, so the whole view is repainted.
  connect(tableModel_.get(), &QAbstractItemModel::rowsInserted, table_->viewport(), qOverload<>(&QWidget::update));
  connect(tableModel_.get(), &QAbstractItemModel::rowsRemoved, table_->viewport(), qOverload<>(&QWidget::update));

  for (const char* key : {"nativePgmStartTC", "displayPgmStartTC"}) {
    stateTokens_.push_back(converter_->observe(key, 0, [this](const KLChange&) { converterChanged(); }));
  }
  // The count of all notes changes also when a note the filter hides comes
  // or goes, which the shown list does not report.
  stateTokens_.push_back(allNotes_.observe("arrangedObjects", 0, [this](const KLChange&) { refreshSummaryLater(); }));

  // Bindings: the controller's state to widgets.
  bindings_.push_back(shownNotes_.observe("selectionIndexes", 0, [this](const KLChange&) { syncSelectionToTable(); }));
  // The images depend on the mode keys, so a change of mode arrives here and updates icon, tooltip
  // and checked state together.
  bindings_.push_back(observe("durationModeButtonImage", 0, [this](const KLChange&) { updateModeButtons(); }));
  bindings_.push_back(observe("rippleModeButtonImage", 0, [this](const KLChange&) { updateModeButtons(); }));
}

void KLEditorNotesWindowController::windowDidLoad() {
  // An empty entry is accepted for source timecodes only; program timecodes need a value when they
  // are typed.
  pgmDurTCFormatter_.setAllowsNullTC(false);
  pgmOutTCFormatter_.setAllowsNullTC(false);
  pgmInTCFormatter_.setAllowsNullTC(false);
  nativeTCFormatter_.setAllowsNullTC(false);
  srcTCFormatter_.setAllowsNullTC(true);

  // The standard entries must be there before nativeFormatChanged, which selects the document's
  // format among them.
  fillNativeFormatPopUp();

  KLUserDefaultsController& defaults = KLUserDefaultsController::sharedUserDefaultsController();
  // Registered before the filter and sorting are first set, so those steps already run through
  // windowStateChanged.
  allNotes_.addObserver(this, kElementTypesPath, 0, &kWindowStateChannel);
  shownNotes_.addObserver(this, kSelectedDurationsPath, 0, &kWindowStateChannel);
  addObserver(this, "elementTypeFilterIndex", 0, &kWindowStateChannel);
  addObserver(this, "searchString", 0, &kWindowStateChannel);
  // Initial delivers the stored settings now, so formatters and headings match them before the
  // window is first shown.
  defaults.addObserver(this, kOutIsLastFramePath, KLObserving::New | KLObserving::Initial, &kWindowStateChannel);
  defaults.addObserver(this, kDurationInFramesPath, KLObserving::New | KLObserving::Initial, &kWindowStateChannel);
  windowStateObserved_ = true;

  // From here on the stored settings drive the two modes, and the toggle actions write to the
  // settings alone.
  bind("preserveDurationMode", &defaults, "values.KLTimecodePreserveDuration");
  bind("rippleUpdateMode", &defaults, "values.KLTimecodeRippleForward");
  updateModeButtons();

  // The order matters: the second call reads the entry that the first one selects in the display
  // popup.
  nativeFormatChanged();
  applyDisplayFormat();
  showAllAction();

  // Notes start in order of their in points and, where those are equal, of duration. The full list
  // gets the same order but does not follow later clicks on a heading, which sort the shown list
  // alone.
  shownNotes_.setSortDescriptors({sortPrototype("pgmInTC"), sortPrototype("duration")});
  allNotes_.setSortDescriptors(shownNotes_.sortDescriptors());
  // Notes already in that order give no new arrangement: the popup is filled
  // here in any case.
  rebuildElementTypePopUp();
  table_->horizontalHeader()->setSortIndicator(tableModel_->columnWithIdentifier("pgmInTC"), Qt::AscendingOrder);

  updateProgramFields();
  refreshSummary();
  // Drops the steps that setting up the window may have registered, along with those made in the
  // document before the window was first loaded.
  if (document_) document_->undoManager().removeAllActions();
}
