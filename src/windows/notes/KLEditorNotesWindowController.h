#pragma once

// KLEditorNotesWindowController: the window of one editor-notes document.
//
// It builds the window's widgets and wires them to the document's editing
// (KLEditorNotesEditing: undo, the preserve-duration and ripple modes, the
// gestures), whose modes it sets from the shared settings, and to
// KLEditorNotesFilter and KLEditorNotesSummary (the shown list's filter and
// the line under the table). What is its own is about widgets: the format
// popups and formatters, the converted columns, the selection between table
// and list, and the rows and print options the application's exports take
// from it (notesForScope, textOptions).
//
// The review movie (KLEditorNotesWindowControllerMovie.cpp): the document's
// movie plays in a panel beside the notes, hidden while there is none. Its
// frames are program timecodes (KLMovieClock); the notes shown are marks on
// its scrubber; selecting a note shows its in point; the note under the
// playhead is marked in the table and its description shown over the
// picture; Add Note at Playhead adds a note at the frame shown and opens
// its description for typing while the movie plays on. A movie that cannot
// be opened is named in a line above the notes, which open all the same.
//
// Life: made by the application, attached with setDocument(document) (every
// note gets the window's converter), loaded on the first window() or
// showWindow(), detached with setDocument(nullptr).
//
// Main thread only.

#include "widgets/KLEditCommands.h"
#include "widgets/KLRecordWindowController.h"
#include "documents/KLEditorNotesDocument.h"
#include "documents/KLItemScope.h"
#include "platform/KLArrayController.h"
#include "platform/KLArrayTableModel.h"
#include "platform/KLObservable.h"
#include "timecode/KLTimecodeConverter.h"
#include "timecode/KLTimecodeFormatter.h"
#include "player/KLMoviePlayer.h"
#include "player/KLMovieProbe.h"

#include <QIcon>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class KLCommitTextEdit;
class KLEditorNotesEditing;
class KLRecordTable;
class KLFormattedField;
class KLTableView;
class KLTextField;
class KLUndoManager;
class KLMovieClock;
class KLPlayerPanel;
class QSplitter;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class KLEditorNotesWindowController : public QObject,
                                      public KLObservable,
                                      public KLRecordWindowController {
  Q_OBJECT

 public:
  using EditCommand = KLEditCommand;

  KLEditorNotesWindowController();
  ~KLEditorNotesWindowController() override;
  // Window controllers are made with the constructor only; this logs and
  // gives nothing.
  static std::shared_ptr<KLEditorNotesWindowController> initWithWindowNibName(const QString& nibName);

  const KLClassDescription& classDescription() const override;
  static QString className() { return QStringLiteral("KLEditorNotesWindowController"); }
  // Document
  void setDocument(KLEditorNotesDocument* document);
  KLEditorNotesDocument* document() const { return document_; }
  KLDocument* commandDocument() const override;
  // The shown rows in the table's columns, as arranged.
  std::optional<KLReport> printedReport(KLItemScope scope = KLItemScopeShown) const override;
  KLUndoManager* undoManager() const override;

  // Window

  // Lists and formatters
  KLArrayController& allEditorNotesController() { return allNotes_; }
  KLArrayController& shownEditorNotesController() { return shownNotes_; }
  const KLTimecodeFormatter& pgmInTCFormatter() const { return pgmInTCFormatter_; }
  const KLTimecodeFormatter& pgmOutTCFormatter() const { return pgmOutTCFormatter_; }
  const KLTimecodeFormatter& pgmDurTCFormatter() const { return pgmDurTCFormatter_; }
  const KLTimecodeFormatter& nativeTCFormatter() const { return nativeTCFormatter_; }
  const KLTimecodeFormatter& srcTCFormatter() const { return srcTCFormatter_; }
  const std::shared_ptr<KLTimecodeConverter>& timecodeConverter() const { return converter_; }
  KLArrayTableModel* notesTableModel() const { return tableModel_.get(); }
  // What the exports take: the notes of a scope as the window lists them
  // (all notes, the ones shown, the ones selected), and how the window
  // prints program timecodes.
  KLEditorNoteList notesForScope(KLItemScope scope) const;
  KLEditorNotesTextOptions textOptions() const;
  std::optional<QString> tabDelimitedText(KLItemScope scope, bool excel) const override;
  std::optional<KLPendingEdit> pendingEdit() const override;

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
  KLPlayerPanel* playerPanel();
  QLabel* movieMessageLabel();
  KLFormattedField* movieStartField();

  // The review movie. The player's options for the windows made from now
  // on (tests play without sound); by default with sound, drawn by OpenGL
  // where the display gives it.
  static void setPlayerOptions(std::optional<KLMoviePlayer::Options> options);
  // Whether the review movie is being read (on a thread of its own).
  bool isOpeningMovie() const { return movieProbe_.isProbing(); }
  // The movie's clock, while a movie is open.
  const KLMovieClock* movieClock() const { return movieClock_.get(); }
  // The player's actions, for the window's Movie menu.
  QList<QAction*> movieActions();
  // A note at the frame shown, its description open for typing; the movie
  // plays on.
  void addNoteAtPlayheadAction();
  // Shows the selected note's in (or out) point.
  void goToSelectedNote(bool out);

  // Modes and filter state
  bool preserveDurationMode() const { return preserveDurationMode_; }
  void setPreserveDurationMode(bool on);
  bool rippleUpdateMode() const { return rippleUpdateMode_; }
  void setRippleUpdateMode(bool on);
  QString searchString() const { return searchString_; }
  void setSearchString(const QString& text);
  qint64 elementTypeFilterIndex() const { return elementTypeFilterIndex_; }
  void setElementTypeFilterIndex(qint64 index);
  // While the editing modes move notes.
  bool doingRecursiveUpdate() const;

  QIcon durationModeButtonImage() const;
  QIcon rippleModeButtonImage() const;
  QString durationModeButtonToolTip() const;
  QString rippleModeButtonToolTip() const;

  // Commands
  void formatPopUpAction(QComboBox* sender);
  void showAllAction();
  void addNewItemAction();
  void deleteItemsAction();
  void toggleDurationModeAction();
  void toggleRippleModeAction();


 Q_SIGNALS:
  // The window has been made and prepared (once).
  void windowLoaded();

 private:
  // Document and editing core
  void noteAdded(const KLObjectList& notes);
  void noteRemoved(const KLObjectList& notes);
  void notesInserted(const KLObjectList& notes);
  void documentChanged(KLObservable* object, const QString& key);

  // Building the window, one area at a time
  void loadWindow() override;
  void buildProgramArea(QWidget* central, QBoxLayout* layout);
  void buildModesAndFilterBar(QWidget* central, QBoxLayout* layout);
  void buildNotesTable(QWidget* central, QBoxLayout* layout);
  void buildCommandsAndSummary(QWidget* central, QBoxLayout* layout);
  void connectWidgets();
  void observeWindowState();
  void windowDidLoad();

  // What the window shows
  void programStartChanged();
  void nativeFormatChanged();
  void applyDisplayFormat();
  void converterChanged();
  void displaySettingChanged();
  void updateColumnTitles();
  void updateProgramFields();
  void updateModeButtons();
  void fillNativeFormatPopUp();
  void selectDocumentFormat();
  // Edit ▸ Paste of notes copied from a notes window.
  void pasteNotes();
  // Asks before a native-format change that moves timecodes (their frames do
  // not exist in `format`); true when there are none or the user goes ahead.
  bool confirmRelabel(const KLTimecodeFormat& format) const;
  void rebuildElementTypePopUp();
  void rebuildFilter();
  void refreshSummary();
  void refreshSummaryLater();
  std::optional<QString> filteredKind() const;

  // The review movie
  void buildReviewPlayer(QWidget* central, QBoxLayout* layout);
  void reviewMovieChanged();
  void reviewMovieRead(const std::optional<KLMovieInfo>& info, QString error);
  void movieClockChanged();
  void refreshMovieMarks();
  void refreshMovieMarksLater();
  void movieFrameShown(std::int64_t frame);
  void selectedNotesChanged();
  void updateMovieLoop();
  void showMovieMessage(const QString& message);
  static QString movieAgainText();
  QString movieTimecodeText(std::int64_t frame) const;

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
  KLEditorNotesEditing* editing_ = nullptr;
  std::vector<QMetaObject::Connection> editingConnections_;

  bool preserveDurationMode_ = false;
  bool rippleUpdateMode_ = false;
  QString searchString_;
  qint64 elementTypeFilterIndex_ = 0;

  bool rebuildingPopUp_ = false;
  QTimer summaryTimer_;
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
  QSplitter* splitter_ = nullptr;
  KLPlayerPanel* playerPanel_ = nullptr;
  QLabel* movieMessageLabel_ = nullptr;
  KLFormattedField* movieStartField_ = nullptr;
  KLTimecodeFormatter movieStartFormatter_;
  std::unique_ptr<KLMovieClock> movieClock_;
  // The movie the player has open (its path), and the movie's facts.
  QString openMoviePath_;
  std::unique_ptr<KLMovieInfo> movieInfo_;
  KLMovieProbe movieProbe_;
  // The notes shown, as the marks were made from them.
  KLEditorNoteList markedNotes_;
  KLEditorNotePtr noteUnderPlayhead_;
  QTimer marksTimer_;
  // While a note is added at the playhead: its selection does not seek.
  bool addingAtPlayhead_ = false;
  // The description editor opened by Add Note at Playhead: once it closes,
  // the keyboard goes back to the player.
  QPointer<QWidget> playheadNoteEditor_;
  // Observations that live as long as the window: its own state, the
  // shared settings, the converter and the lists.
  std::vector<KLObservationToken> windowTokens_;
  std::unique_ptr<KLArrayController::MemberListener> elementTypeListener_;
};
