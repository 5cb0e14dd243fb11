#pragma once

// KLEditorNotesWindowController: the window of one editor-notes document.
//
// It shows the document's program fields and its notes, and it is where
// every edit of the document becomes an undo step on the document's undo
// manager.
//
// Life: made by the document's window factory, attached with
// setDocument(document) (it then gives every note the window's converter and
// tracks the program fields and each note's stored fields), loaded on the
// first window() or showWindow(), detached with setDocument(nullptr).
//
// Change tracking, by observation channel:
// - notes list: notes inserted get the converter and are tracked; notes
//   removed lose it and are no longer tracked;
// - field changes: each change records a step that sets the old value back
//   ("Program Name", "Program Notes", "Program Start"; note fields unnamed;
//   program in and out points go through the preserve-duration and ripple
//   rule, named "TC Change" or "TC Changes");
// - window state: the element-type popup, the filter, the summary and the
//   two display settings follow the lists and the settings.
//
// Editing rule for program in and out points (not while undoing, redoing or
// inside the rule itself): with preserve duration on, the note's other end
// moves by the same number of frames; with ripple on, every other note that
// starts at or after the reference point (the previous in point when the in
// point was edited, the note's in point otherwise) moves by the same amount,
// notes hidden by the filter included. Sorting is suspended while notes move,
// so the lists re-sort once, also on undo and redo.
//
// Main thread only.

#include "documents/KLEditorNotesDocument.h"
#include "documents/KLEditorNotesWindow.h"
#include "platform/KLArrayController.h"
#include "platform/KLArrayTableModel.h"
#include "platform/KLObservable.h"
#include "timecode/KLTimecodeConverter.h"
#include "timecode/KLTimecodeFormatter.h"

#include <QIcon>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KLCommitTextEdit;
class KLFormattedField;
class KLTableView;
class KLTextField;
class KLUndoManager;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class KLEditorNotesWindowController : public QObject,
                                      public KLObservable,
                                      public KLObserver,
                                      public KLEditorNotesWindow {
  Q_OBJECT

 public:
  // Edit-menu commands as the window handles them.
  enum class EditCommand { Cut, Copy, Paste, Delete, SelectAll };

  KLEditorNotesWindowController();
  ~KLEditorNotesWindowController() override;
  // Window controllers are made with the constructor only; this logs and
  // gives nothing.
  static std::shared_ptr<KLEditorNotesWindowController> initWithWindowNibName(const QString& nibName);

  const KLClassDescription& classDescription() const override;
  static QString className() { return QStringLiteral("KLEditorNotesWindowController"); }
  // The stored note fields every window tracks.
  static const QStringList& observedNoteKeys();
  // The four settings the window follows (the two editing modes and the two
  // display settings) with the values they start from: all false. The
  // application gives them to the shared user-defaults controller at launch.
  static QVariantMap editingSettingsInitialValues();

  // Document
  void setDocument(KLPlatformDocument* document) override;
  KLEditorNotesDocument* document() const { return document_; }
  KLUndoManager* undoManager() const;

  // Window
  QMainWindow* window();
  bool isWindowLoaded() const { return window_ != nullptr; }
  void showWindow() override;

  // Lists and formatters
  KLArrayController& allEditorNotesController() override { return allNotes_; }
  KLArrayController& shownEditorNotesController() override { return shownNotes_; }
  const KLTimecodeFormatter& pgmInTCFormatter() const override { return pgmInTCFormatter_; }
  const KLTimecodeFormatter& pgmOutTCFormatter() const override { return pgmOutTCFormatter_; }
  const KLTimecodeFormatter& pgmDurTCFormatter() const override { return pgmDurTCFormatter_; }
  const KLTimecodeFormatter& nativeTCFormatter() const { return nativeTCFormatter_; }
  const KLTimecodeFormatter& srcTCFormatter() const { return srcTCFormatter_; }
  const std::shared_ptr<KLTimecodeConverter>& timecodeConverter() const { return converter_; }
  KLArrayTableModel* notesTableModel() const { return tableModel_.get(); }

  // Widgets (the window is loaded first)
  KLTableView* notesTableView();
  QComboBox* nativeFormatPopUp();
  QComboBox* displayFormatPopUp();
  QComboBox* elementTypeFilterPopUp();
  QLabel* summaryLabel();
  QLabel* totalDurationLabel();
  KLTextField* programNameField();
  KLFormattedField* programStartField();
  KLCommitTextEdit* programNotesField();
  QLineEdit* searchField();
  QToolButton* durationModeButton();
  QToolButton* rippleModeButton();
  QPushButton* showAllButton();
  QToolButton* addButton();
  QToolButton* deleteButton();

  // Modes and filter state
  bool preserveDurationMode() const { return preserveDurationMode_; }
  void setPreserveDurationMode(bool on);
  bool rippleUpdateMode() const { return rippleUpdateMode_; }
  void setRippleUpdateMode(bool on);
  QString searchString() const { return searchString_; }
  void setSearchString(const QString& text);
  qint64 elementTypeFilterIndex() const { return elementTypeFilterIndex_; }
  void setElementTypeFilterIndex(qint64 index);
  bool doingRecursiveUpdate() const { return doingRecursiveUpdate_; }

  QIcon durationModeButtonImage() const;
  QIcon rippleModeButtonImage() const;
  QString durationModeButtonToolTip() const;
  QString rippleModeButtonToolTip() const;

  // Commands
  void formatPopUpAction(QComboBox* sender);
  void showAllAction();
  void addNewItemAction();
  void deleteItemsAction();
  void insertEditorNotes(const KLEditorNoteList& notes);
  void removeEditorNotes(const KLEditorNoteList& notes);
  void copy();
  void toggleDurationModeAction();
  void toggleRippleModeAction();
  void suspendEditorNoteTableSorting(bool suspend);
  bool validateEditCommand(EditCommand command) const;
  void performEditCommand(EditCommand command);

  // Table data source and column rule
  QVariant objectValueForTableColumn(const QString& identifier, int row) const;
  bool shouldReorderColumn(int from, int to) const;
  // Sorts the shown list by a column, as a click on its header does.
  void sortByColumn(const QString& identifier);

  void observeValueForKeyPath(const QString& keyPath, KLObservable* object, const KLChange& change,
                              KLObservationContext context) override;

 Q_SIGNALS:
  // The window has been made and prepared (once).
  void windowLoaded();

 private:
  void loadWindow();
  void buildWidgets();
  void windowDidLoad();
  void trackNotes(const KLObjectList& notes);
  void untrackNotes(const KLObjectList& notes);
  void notesListChanged(const KLChange& change);
  void fieldChanged(const QString& key, KLObservable* object, const KLChange& change);
  void windowStateChanged(const QString& keyPath, KLObservable* object, const KLChange& change);
  void timecodeChangeRule(KLEditorNote& note, const QString& key, const std::optional<KLTimecode>& previous);
  void programStartChanged();
  void changeNativeFormat(const KLTimecode& format);
  void nativeFormatChanged();
  void applyDisplayFormat();
  void updateColumnTitles();
  void converterChanged();
  void settingChanged(const QString& keyPath, const QVariant& value);
  void fillNativeFormatPopUp();
  void selectDocumentFormat();
  void rebuildElementTypePopUp();
  void rebuildFilter();
  void refreshSummary();
  void refreshSummaryLater();
  void syncSelectionToTable();
  void syncSelectionFromTable();
  void updateProgramFields();
  void updateModeButtons();
  KLSortDescriptor sortPrototype(const QString& identifier) const;
  KLEditorNotePtr noteFor(KLObservable* object) const;

  KLEditorNotesDocument* document_ = nullptr;
  KLArrayController allNotes_;
  KLArrayController shownNotes_;
  KLTimecodeFormatter nativeTCFormatter_;
  KLTimecodeFormatter pgmInTCFormatter_;
  KLTimecodeFormatter pgmOutTCFormatter_;
  KLTimecodeFormatter pgmDurTCFormatter_;
  KLTimecodeFormatter srcTCFormatter_;
  std::shared_ptr<KLTimecodeConverter> converter_;
  std::unique_ptr<KLArrayTableModel> tableModel_;

  bool preserveDurationMode_ = false;
  bool rippleUpdateMode_ = false;
  QString searchString_;
  qint64 elementTypeFilterIndex_ = 0;
  bool doingRecursiveUpdate_ = false;
  std::optional<KLSortDescriptors> allNotesSortDescriptors_;
  std::optional<KLSortDescriptors> shownNotesSortDescriptors_;

  // The notes tracked, by identity, held while tracked.
  std::unordered_map<KLObservable*, KLEditorNotePtr> tracked_;

  QPointer<QMainWindow> window_;
  bool windowStateObserved_ = false;
  bool syncingSelection_ = false;
  bool rebuildingPopUp_ = false;
  KLTableView* table_ = nullptr;
  QComboBox* nativePopUp_ = nullptr;
  QComboBox* displayPopUp_ = nullptr;
  QComboBox* elementTypePopUp_ = nullptr;
  QLabel* summaryLabel_ = nullptr;
  QLabel* totalDurationLabel_ = nullptr;
  KLTextField* programNameField_ = nullptr;
  KLFormattedField* programStartField_ = nullptr;
  KLCommitTextEdit* programNotesField_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QToolButton* durationButton_ = nullptr;
  QToolButton* rippleButton_ = nullptr;
  QPushButton* showAllButton_ = nullptr;
  QToolButton* addButton_ = nullptr;
  QToolButton* deleteButton_ = nullptr;
  std::vector<KLObservationToken> bindings_;
  std::vector<KLObservationToken> stateTokens_;
  QTimer summaryTimer_;
};
