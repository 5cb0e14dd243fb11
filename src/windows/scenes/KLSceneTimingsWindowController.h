#pragma once

// KLSceneTimingsWindowController: the window of one scene-timings document.
//
// It builds the window's widgets and wires them to the document's editing
// (KLSceneTimingsEditing: undo, "New Scene", "Remove Scene(s)") and:
// - KLSceneTimingsFilter gives the Day popup's days and the shown list's
//   filter (day and search text);
// - KLSceneTotals gives the totals row under the table (KLTotalsRow), which
//   covers the selected scenes, or the shown ones when none is selected.
// The table lists the shown scenes, by scene name then shoot day at first
// (numbers inside names by value: 2 before 10, 10A after 10); a click on a
// heading sorts by that column. Every cell is read through its formatter:
// pages in eighths, times as minutes and seconds, differences with a sign.
//
// Life: made by the application, attached with
// setDocument(document), loaded on the first window() or showWindow(),
// detached with setDocument(nullptr).
//
// Main thread only.

#include "documents/KLSceneTimingsDocument.h"
#include "documents/KLItemScope.h"
#include "widgets/KLRecordWindowController.h"
#include "platform/KLArrayController.h"
#include "platform/KLArrayTableModel.h"
#include "platform/KLNumberFormatter.h"
#include "platform/KLObservable.h"
#include "platform/KLOptionalValueFormatter.h"
#include "timecode/KLDurationFormatter.h"
#include "timecode/KLPageCountFormatter.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class KLSceneTimingsEditing;
class KLCommitTextEdit;
class KLRecordTable;
class KLTableView;
class KLTextField;
class KLTotalsRow;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class KLSceneTimingsWindowController : public QObject,
                                       public KLObservable,
                                       public KLRecordWindowController {
  Q_OBJECT

 public:
  KLSceneTimingsWindowController();
  ~KLSceneTimingsWindowController() override;
  // Window controllers are made with the constructor only; this logs and
  // gives nothing.
  static std::shared_ptr<KLSceneTimingsWindowController> initWithWindowNibName(const QString& nibName);

  const KLClassDescription& classDescription() const override;
  static QString className() { return QStringLiteral("KLSceneTimingsWindowController"); }

  // Document
  void setDocument(KLSceneTimingsDocument* document);
  KLSceneTimingsDocument* document() const { return document_; }
  KLDocument* commandDocument() const override;
  // The shown rows in the table's columns, as arranged.
  std::optional<KLReport> printedReport(KLItemScope scope = KLItemScopeShown) const override;
  KLUndoManager* undoManager() const override;

  // Window

  // Lists and formatters
  KLArrayController& allSceneTimingsController() { return allScenes_; }
  KLArrayController& shownSceneTimingsController() { return shownScenes_; }
  const KLPageCountFormatter& pagesFormatter() const { return pagesFormatter_; }
  const KLDurationFormatter& durationFormatter() const { return durationFormatter_; }
  const KLDurationFormatter& durDiffFormatter() const { return durDiffFormatter_; }
  KLArrayTableModel* scenesTableModel() const { return tableModel_.get(); }
  // The scenes of a scope as the window lists them (all, shown, selected),
  // for the exports.
  KLSceneTimingList scenesForScope(KLItemScope scope) const;
  std::optional<QString> tabDelimitedText(KLItemScope scope, bool excel) const override;
  std::optional<KLPendingEdit> pendingEdit() const override;

  // Widgets (the window is loaded first)
  KLTableView* scenesTableView();
  QComboBox* dayFilterPopUp();
  QLineEdit* searchField();
  QPushButton* showAllButton();
  QToolButton* addButton();
  QToolButton* deleteButton();
  KLTextField* programNameField();
  KLCommitTextEdit* programNotesField();
  KLTotalsRow* totalsRow();
  QLabel* summaryLabel();
  // The total under a summed column ("sceneCount", "eighths", ...).
  QLabel* totalLabel(const QString& key);

  // Filter state
  QString searchString() const { return searchString_; }
  void setSearchString(const QString& text);
  qint64 dayFilterIndex() const { return dayFilterIndex_; }
  void setDayFilterIndex(qint64 index);

  // Commands
  void addNewItemAction();
  void deleteItemsAction();
  void showAllAction();

  // Sorts the shown list by a column, as a click on its heading does.

 Q_SIGNALS:
  // The window has been made and prepared (once).
  void windowLoaded();

 private:
  void scenesInserted(const KLObjectList& scenes);
  void documentChanged(KLObservable* object);

  void loadWindow() override;
  void buildProgramArea(QWidget* central, QBoxLayout* layout);
  void buildFilterBar(QWidget* central, QBoxLayout* layout);
  void buildScenesTable(QWidget* central, QBoxLayout* layout);
  void buildCommandsAndTotals(QWidget* central, QBoxLayout* layout);
  void connectWidgets();
  void observeWindowState();
  void windowDidLoad();

  void updateProgramFields();
  void rebuildDayPopUp();
  void rebuildFilter();
  void refreshTotals();
  std::optional<QString> filteredDay() const;

  KLSceneTimingsDocument* document_ = nullptr;
  KLArrayController allScenes_;
  KLArrayController shownScenes_;
  KLPageCountFormatter pagesFormatter_;
  KLDurationFormatter durationFormatter_;
  KLDurationFormatter durDiffFormatter_;
  KLNumberFormatter countFormatter_;
  KLOptionalValueFormatter optionalPages_{pagesFormatter_};
  KLOptionalValueFormatter optionalDuration_{durationFormatter_};
  KLOptionalValueFormatter optionalCount_{countFormatter_};
  std::unique_ptr<KLArrayTableModel> tableModel_;
  KLSceneTimingsEditing* editing_ = nullptr;
  std::vector<QMetaObject::Connection> editingConnections_;

  QString searchString_;
  qint64 dayFilterIndex_ = 0;

  bool rebuildingPopUp_ = false;
  QComboBox* dayPopUp_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QPushButton* showAllButton_ = nullptr;
  QToolButton* addButton_ = nullptr;
  QToolButton* deleteButton_ = nullptr;
  KLTextField* programNameField_ = nullptr;
  KLCommitTextEdit* programNotesField_ = nullptr;
  KLTotalsRow* totalsRow_ = nullptr;
  std::vector<KLObservationToken> windowTokens_;
};
