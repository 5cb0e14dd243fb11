#pragma once

// KLDocumentSession: the document framework's user side.
//
// - Making and opening documents: New, Open (a file already open brings its
//   window forward), Open Recent, files dropped on a window or named on the
//   command line; read errors are shown in an alert with the document's
//   message.
// - Saving: Save (Save As for an untitled document), Save As, Revert to Saved
//   (asked first); write errors are shown.
// - Closing: a document with unsaved changes asks Save, Don't Save or Cancel
//   before its window closes; Quit asks for each such document and stops at
//   the first Cancel.
// - Export as Tab-Delimited Text and Import Notes, with their
//   panels and the import's progress window; an XML without text generators
//   is reported, not turned into an empty document.
// - Panels open in the folder of the document they act for, else in the
//   folder last used (kept across launches).
// - Windows: once enableWindows() is called, every document the session
//   shows gets a window of its kind, made here and kept until the document
//   closes; the document knows nothing of it. Every document window gets its
//   title (the display name and an unsaved-changes marker), the
//   application's menus and file drops, through the window decorator the
//   application sets.
//
// - Autosave and recovery: once enableAutosave() is called, every document
//   with unsaved changes (untitled ones too) is copied to the autosave store
//   at each interval, on the store's own thread (a round that comes while
//   copies are still being written runs as soon as they are); saving, reverting or
//   closing it removes the copy. Saves are written on a thread of their own
//   too (saveDocument()).
//   offerRecovery() lists what an application that ended without cleaning up
//   left, and opens it, keeps it for later or discards it. An opened
//   document's old copy goes only once this run's copy of it is written (a
//   full disk keeps the old one, for the next launch, until the document is
//   copied, saved or closed).
// - A file changed on disk by another program: Save asks before replacing
//   it (Overwrite, Save As, Cancel), and a window that becomes active offers
//   to revert to the version on disk, once per version.
// - Notes whose timecodes could not be read are listed when a document opens.
//
// Dialogs go through KLPanels, so tests can answer them.

#include "interchange/KLNotesExport.h"
#include "report/KLReportPrinter.h"
#include "documents/KLSettingKeys.h"
#include "platform/KLAutosaveStore.h"
#include "platform/KLDocumentController.h"
#include "platform/KLUserDefaults.h"
#include "player/KLMovieProbe.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class KLDocument;
class KLEditorNotesImporter;
class KLWindowCommands;
class KLExportAccessoryView;
class KLSettingsAccessoryView;
class KLImportProgressWindow;
class KLPanels;

class KLDocumentSession : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxRecentDocuments = 10;
  // How often unsaved work is copied aside: "KLAutosaveIntervalSeconds", a
  // whole number from 1 to 86400; unset or out of range (logged), 30.
  static constexpr int kDefaultAutosaveSeconds = 30;
  static int autosaveIntervalSeconds(const KLUserDefaults& defaults);
  // A report that takes longer than this shows its progress, with Cancel.
  static constexpr int kReportProgressDelayMs = 400;
  static inline const QString& kRecentDocumentsKey = KLSettingKeys::recentDocuments;
  // The folder of the last file chosen in a panel.
  static inline const QString& kLastFolderKey = KLSettingKeys::lastFolder;

  using WindowDecorator = std::function<void(QMainWindow*, KLWindowCommands*)>;

  KLDocumentSession(KLDocumentController& documents, KLPanels& panels, QObject* parent = nullptr);
  ~KLDocumentSession() override;

  KLDocumentController& documentController() const { return documents_; }
  KLPanels& panels() const { return panels_; }
  KLEditorNotesImporter& importer() const { return *importer_; }
  KLImportProgressWindow& importProgressWindow() const { return *progressWindow_; }

  // From now on, documents shown get their windows.
  void enableWindows() { makesWindows_ = true; }
  void setWindowDecorator(WindowDecorator decorator) { decorator_ = std::move(decorator); }

  // The document whose window is `window`, if any.
  std::shared_ptr<KLPlatformDocument> documentForWindow(const QWidget* window) const;
  QMainWindow* windowForDocument(const KLPlatformDocument* document) const;
  // The controller of the document's window, made or not yet loaded; none
  // without one.
  KLWindowCommands* windowControllerForDocument(const KLPlatformDocument* document) const;

  std::shared_ptr<KLPlatformDocument> newDocument(const QString& typeName);
  std::shared_ptr<KLPlatformDocument> openDocument(const QString& path, QWidget* parent = nullptr);
  // Opens an untitled copy of the document at `path`, named after the file
  // without its extension: what Save writes goes where the user chooses,
  // never over the file (the example documents).
  std::shared_ptr<KLPlatformDocument> openCopyOfDocument(const QString& path, QWidget* parent = nullptr);
  void openDocumentAction(QWidget* parent);
  void openFiles(const QStringList& paths, QWidget* parent = nullptr);

  // Save and Save As: the document's values are taken at once and written
  // and synced on a thread of its own, one save at a time; the window goes
  // on meanwhile. The document becomes clean at the state written once the
  // write has ended well; a failure is shown then, and the document stays
  // edited. False when the user cancelled or the save failed at once.
  // Whatever must see the outcome (closing, reverting, another save, the
  // check of the file on disk) finishes the saves under way first.
  bool saveDocument(KLPlatformDocument* document, QWidget* parent);
  bool saveDocumentAs(KLPlatformDocument* document, QWidget* parent);
  // Blocks until the saves under way have ended and been counted.
  void finishSaves();
  bool isSaving(const KLPlatformDocument* document) const { return saving_.count(document) != 0; }
  void revertDocumentToSaved(KLPlatformDocument* document, QWidget* parent);
  // Asks about unsaved changes; true when the document may close.
  bool shouldCloseDocument(KLPlatformDocument* document, QWidget* parent);
  // Closes the document's window (asking first); false when cancelled.
  bool closeDocument(KLPlatformDocument* document);
  // Closes every document, asking for each; false when one was cancelled.
  bool closeAllDocuments();

  void exportDocument(KLDocument* document, QWidget* parent);
  // Exports an editor-notes document's notes (all, shown or selected, as the
  // panel's option says) for another tool; says what the format changed.
  void exportNotes(KLDocument* document, KLNotesExportFormat format, QWidget* parent);
  // The printed report of what the window shows: to a printer chosen in the
  // print dialog, or to a PDF file chosen in a save panel.
  void printWindow(const KLWindowCommands* controller, QWidget* parent);
  void exportPdf(const KLWindowCommands* controller, QWidget* parent);
  // The options views of the notes exports and of the import, made when first
  // shown.
  KLSettingsAccessoryView* notesExportAccessoryView() const { return notesExportAccessory_.get(); }
  KLSettingsAccessoryView* pdfExportAccessoryView() const { return pdfExportAccessory_.get(); }
  KLSettingsAccessoryView* importAccessoryView() const { return importAccessory_.get(); }
  // The export options view of a document, made at its first export.
  KLExportAccessoryView* exportAccessoryView(const KLPlatformDocument* document) const;
  void importAction(QWidget* parent);
  // File ▸ Attach Review Movie…: a movie for the editor notes of the window
  // `parent`, chosen in an open panel; attachReviewMovie() attaches the
  // movie at `path` (a dropped one) once it reads as a movie, else says why
  // and changes nothing. One undo step, "Review Movie". The movie is read on
  // a thread of its own (the window goes on meanwhile): false when it is
  // refused at once, true when the read has started; isAttachingMovie()
  // until it has ended.
  void attachReviewMovieAction(QWidget* parent);
  bool attachReviewMovie(const QString& path, QWidget* parent);
  bool isAttachingMovie() const { return movieProbe_.isProbing(); }
  // The file name extensions of the movies offered and taken when dropped.
  static const QStringList& movieFileTypes();
  // Imports `path` as the format its content shows: Final Cut Pro XML on a
  // thread, its progress shown over `parent`'s window; the other formats
  // at once, those without timecode of their own from the format and
  // program start of the Import panel. A new window shows the notes, with
  // an alert for what the file held that they could not keep; a file that
  // cannot be imported is said in an alert and nothing opens.
  bool importFile(const QString& path, QWidget* parent = nullptr);
  // The extensions of the files File ▸ Import offers and a window takes
  // when dropped, to be imported.
  static const QStringList& importFileTypes();
  // The Import panel's program start in its format; nothing and the reason
  // when it is not a timecode.
  static std::optional<KLTimecode> importProgramStart(QString* error);
  // The Import panel's text encoding by name; empty to find it.
  static QString importEncoding();

  QStringList recentDocuments() const;
  void clearRecentDocuments();

  // The kinds of file a window accepts when dropped: documents, the files
  // File ▸ Import takes and movies.
  static bool isAcceptedDrop(const QString& path);

  // The window's document has gone: forget it (the window closed).
  void windowClosed(KLPlatformDocument* document);

  // Copies documents with unsaved changes to `folder` every `intervalMs`.
  void enableAutosave(const QString& folder, int intervalMs);
  KLAutosaveStore* autosaveStore() const { return autosave_.get(); }
  // Why unsaved work is not being copied aside, or empty while it is. Said
  // once when it starts (autosaveProblemChanged, which every document
  // window shows as a notice; logged once), and again if copies work again
  // and then fail anew.
  QString autosaveProblem() const { return autosaveProblem_; }
  // Starts writing the copies now (the timer's work); they are written on
  // the store's own thread.
  void autosaveNow();
  // Blocks until the copies being written are whole and counted.
  void waitForAutosave() {
    if (autosave_) autosave_->waitForWrites();
  }
  // Offers the documents an earlier run left unsaved; gives how many opened.
  int offerRecovery(QWidget* parent);
  // Offers to revert when the document's file changed on disk.
  void checkFileOnDisk(KLPlatformDocument* document, QWidget* parent);

 Q_SIGNALS:
  void recentDocumentsChanged();
  void autosaveProblemChanged(const QString& problem);

 private:
  // A name as messages quote it: “name”.
  static QString quoted(const QString& name);
  KLReportPrinter::Progress reportProgress(QWidget* parent, const QString& label, qsizetype rows);
  void presentReadWarnings(KLPlatformDocument* document, QWidget* parent);
  // Reverts once the user has agreed: errors and read warnings are shown.
  void revertAfterAsking(KLPlatformDocument* document, QWidget* parent);
  void forgetAutosave(const KLPlatformDocument* document);
  void forgetRecoveredCopy(const KLPlatformDocument* document);
  std::shared_ptr<KLPlatformDocument> openRecovered(const KLAutosaveStore::Entry& entry, QWidget* parent);
  void presentError(QWidget* parent, const QString& message, const QString& informative = QString());
  void noteRecentDocument(const QString& path);
  // Where a panel opens: the document's folder, else the last folder used.
  QString panelDirectory(const KLPlatformDocument* document) const;
  void noteFolderUsed(const QString& path);
  // Asks where to export a document: the panel with the name proposed from
  // the document's and the extension added unless the user typed one.
  std::optional<QString> runExportPanel(KLDocument* document, const QString& title, const QString& extension,
                                        const QString& typeName, QWidget* accessory, QWidget* parent);
  template <class Controller, class Document>
  void makeWindowController(Document* document);
  // Makes the document's window if it has none (and windows are enabled),
  // and shows it.
  void showWindowFor(KLPlatformDocument* document);
  // Detaches the document's window and lets it go.
  void dropWindowFor(const KLPlatformDocument* document);
  // The notes the exports to other tools write (KLExportNotesScope), as the
  // document's window lists them; without a window every note (none is
  // selected).
  KLEditorNoteList notesToExport(const KLEditorNotesDocument& document) const;
  void documentWindowLoaded(KLWindowCommands* controller);
  bool canShowType(const QString& typeName) const;
  // An imported document joins the open documents, in its window.
  void showImportedDocument(const std::shared_ptr<KLEditorNotesDocument>& document, const QStringList& warnings);

  KLDocumentController& documents_;
  KLPanels& panels_;
  KLMovieProbe movieProbe_;
  std::unique_ptr<KLEditorNotesImporter> importer_;
  std::unique_ptr<KLImportProgressWindow> progressWindow_;
  WindowDecorator decorator_;
  bool makesWindows_ = false;
  struct DocumentWindow {
    std::shared_ptr<KLWindowCommands> controller;
    std::function<void()> detach;
  };
  std::map<const KLPlatformDocument*, DocumentWindow> windows_;
  std::map<const KLPlatformDocument*, std::unique_ptr<KLExportAccessoryView>> accessoryViews_;
  std::unique_ptr<KLSettingsAccessoryView> notesExportAccessory_;
  std::unique_ptr<KLSettingsAccessoryView> importAccessory_;
  std::unique_ptr<KLSettingsAccessoryView> pdfExportAccessory_;
  void setAutosaveProblem(const QString& problem);
  // Notes that the user has been told of the version of the document's file
  // now on disk; false when they had been already.
  bool noteRevisionAsked(const KLPlatformDocument* document);
  // Closes the only other document when it is an untitled one nobody has
  // touched (the window made at launch), as `opened` comes in.
  void closeUntouchedUntitled(const KLPlatformDocument* opened);
  // Writes `document` to `path` (on the saving thread when the document
  // has a snapshot); `recent` adds it to Open Recent once written.
  bool writeDocument(KLPlatformDocument* document, const QString& path, QWidget* parent, bool recent);
  std::unique_ptr<KLBackgroundWriter> saver_;
  std::map<const KLPlatformDocument*, int> saving_;  // saves under way
  std::unique_ptr<KLAutosaveStore> autosave_;
  QString autosaveProblem_;
  QTimer autosaveTimer_;
  // A round came while copies were being written: it runs once they are.
  bool autosaveAgain_ = false;
  std::map<const KLPlatformDocument*, std::uint64_t> autosavedStates_;
  // Recovered documents whose old copy stays until they have a copy of
  // their own (or are saved or closed).
  std::map<const KLPlatformDocument*, KLAutosaveStore::Entry> recoveredCopies_;
  QSet<QString> offeredRevisions_;
};
