#include "KLDocumentSession.h"

#include "KLBundle.h"
#include "KLDocumentWindowFrame.h"
#include "KLExportAccessoryView.h"
#include "platform/KLUserDefaultsController.h"
#include "KLSettingsAccessoryView.h"
#include "report/KLReportPrinter.h"
#include "widgets/KLWindowCommands.h"

#include <QPrinter>
#include "KLImportProgressWindow.h"
#include "KLPanels.h"
#include "documents/KLDocumentTypes.h"
#include "documents/KLEditorNotesDocument.h"
#include "interchange/KLEditorNotesImporter.h"
#include "documents/KLSceneTimingsDocument.h"
#include "windows/notes/KLEditorNotesWindowController.h"
#include "windows/scenes/KLSceneTimingsWindowController.h"
#include "platform/KLLog.h"
#include "platform/KLUserDefaults.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QLocale>

namespace {

QString quoted(const QString& name) { return QStringLiteral("\u201C%1\u201D").arg(name); }

}  // namespace

KLDocumentSession::KLDocumentSession(KLDocumentController& documents, KLPanels& panels, QObject* parent)
    : QObject(parent),
      documents_(documents),
      panels_(panels),
      importer_(std::make_unique<KLEditorNotesImporter>(documents)),
      progressWindow_(std::make_unique<KLImportProgressWindow>(*importer_)) {
  importer_->setRefusesEmptyImports(true);
  connect(importer_.get(), &KLEditorNotesImporter::finished, this,
          [this](const std::shared_ptr<KLEditorNotesDocument>& document) { showImportedDocument(document); });
  connect(importer_.get(), &KLEditorNotesImporter::failed, this, [this](const QString& message) {
    presentError(nullptr, KLBundle::mainBundle().localizedStringForKey("The file could not be imported."), message);
  });
}

KLDocumentSession::~KLDocumentSession() {
  // Documents still open lose their windows first, while the session that
  // decorated them still exists.
  for (const auto& document : std::vector(documents_.documents())) {
    dropWindowFor(document.get());
    documents_.removeDocument(document.get());
  }
  while (!windows_.empty()) dropWindowFor(windows_.begin()->first);
}

template <class Controller, class Document>
void KLDocumentSession::makeWindowController(Document* document) {
  // Once its window is made, the window gets its frame and the menus.
  auto controller = std::make_shared<Controller>();
  Controller* raw = controller.get();
  connect(raw, &Controller::windowLoaded, this, [this, raw] { documentWindowLoaded(raw); });
  raw->setDocument(document);
  windows_[document] = DocumentWindow{controller, [raw] { raw->setDocument(nullptr); }};
}

void KLDocumentSession::showWindowFor(KLPlatformDocument* document) {
  if (!document) return;
  if (makesWindows_ && !windows_.count(document)) {
    if (auto* notes = dynamic_cast<KLEditorNotesDocument*>(document)) {
      makeWindowController<KLEditorNotesWindowController>(notes);
    } else if (auto* scenes = dynamic_cast<KLSceneTimingsDocument*>(document)) {
      makeWindowController<KLSceneTimingsWindowController>(scenes);
    }
  }
  if (KLWindowCommands* controller = windowControllerForDocument(document)) controller->showWindow();
}

void KLDocumentSession::dropWindowFor(const KLPlatformDocument* document) {
  const auto found = windows_.find(document);
  if (found == windows_.end()) return;
  // Out of the map before it goes: closing its window may ask again.
  DocumentWindow window = std::move(found->second);
  windows_.erase(found);
  window.detach();
}

KLWindowCommands* KLDocumentSession::windowControllerForDocument(const KLPlatformDocument* document) const {
  const auto found = windows_.find(document);
  return found == windows_.end() ? nullptr : found->second.controller.get();
}

void KLDocumentSession::documentWindowLoaded(KLWindowCommands* controller) {
  QMainWindow* window = controller->window();
  if (controller->commandDocument()) new KLDocumentWindowFrame(window, controller->commandDocument(), *this);
  if (decorator_) decorator_(window, controller);
}

bool KLDocumentSession::canShowType(const QString& typeName) const {
  return typeName == KLDocumentTypes::kEditorNotes || typeName == KLDocumentTypes::kSceneTimings;
}

std::shared_ptr<KLPlatformDocument> KLDocumentSession::documentForWindow(const QWidget* window) const {
  for (const auto& document : documents_.documents()) {
    if (window && windowForDocument(document.get()) == window) return document;
  }
  return nullptr;
}

QMainWindow* KLDocumentSession::windowForDocument(const KLPlatformDocument* document) const {
  KLWindowCommands* controller = windowControllerForDocument(document);
  return controller && controller->isWindowLoaded() ? controller->window() : nullptr;
}

// Making and opening

std::shared_ptr<KLPlatformDocument> KLDocumentSession::newDocument(const QString& typeName) {
  if (!canShowType(typeName)) return nullptr;
  KLError error;
  std::shared_ptr<KLPlatformDocument> document = documents_.makeUntitledDocumentOfType(typeName, &error);
  if (!document) return nullptr;  // nothing to show; New stays quiet
  documents_.addDocument(document);
  showWindowFor(document.get());
  return document;
}

std::shared_ptr<KLPlatformDocument> KLDocumentSession::openDocument(const QString& path, QWidget* parent) {
  const QString typeName = documents_.typeForFileName(path);
  if (!typeName.isEmpty() && !canShowType(typeName)) {
    presentError(parent, QStringLiteral("The document %1 could not be opened.").arg(quoted(QFileInfo(path).fileName())),
                 QStringLiteral("Kinoloom does not open documents of this kind."));
    return nullptr;
  }
  KLError error;
  bool alreadyOpen = false;
  std::shared_ptr<KLPlatformDocument> document = documents_.openDocumentWithContentsOfFile(path, &error, &alreadyOpen);
  if (!document) {
    presentError(parent, error.description, error.recoverySuggestion);
    return nullptr;
  }
  showWindowFor(document.get());
  noteRecentDocument(document->fileURL());
#ifdef __GLIBC__
  // Reading a large document frees much of what it allocated on the way
  // (texts of the file, values converted once); the heap gives those pages
  // back now instead of keeping them resident for the rest of the session.
  malloc_trim(0);
#endif
  if (!alreadyOpen) presentReadWarnings(document.get(), windowForDocument(document.get()));
  return document;
}

void KLDocumentSession::presentReadWarnings(KLPlatformDocument* document, QWidget* parent) {
  const QStringList& warnings = document->readWarnings();
  if (warnings.isEmpty()) return;
  constexpr qsizetype kShown = 12;
  QStringList lines = warnings.mid(0, kShown);
  if (warnings.size() > kShown) lines.append(QStringLiteral("… and %1 more.").arg(warnings.size() - kShown));
  KLAlert alert;
  alert.messageText = QStringLiteral("Parts of the document %1 could not be read as they stand.").arg(quoted(document->displayName()));
  alert.informativeText = lines.join(QLatin1Char('\n')) +
                          QStringLiteral("\n\nTimecodes that could not be read are shown empty. "
                                         "The file keeps everything as it was until the document is saved.");
  alert.buttons = {QStringLiteral("OK")};
  alert.style = KLAlert::Warning;
  panels_.runAlert(parent, alert);
}

void KLDocumentSession::openDocumentAction(QWidget* parent) {
  KLOpenPanelRequest request;
  request.title = QStringLiteral("Open");
  request.prompt = QStringLiteral("Open");
  // Every kind of file Open takes: both kinds of document, and the XML it
  // imports.
  request.allowedTypes = {documents_.extensionForType(KLDocumentTypes::kEditorNotes),
                          documents_.extensionForType(KLDocumentTypes::kSceneTimings), QStringLiteral("xml")};
  request.allowsMultipleSelection = true;
  request.directory = panelDirectory(documentForWindow(parent ? parent->window() : nullptr).get());
  const QStringList paths = panels_.runOpenPanel(parent, request);
  if (!paths.isEmpty()) noteFolderUsed(paths.first());
  openFiles(paths, parent);
}

QString KLDocumentSession::panelDirectory(const KLPlatformDocument* document) const {
  if (document && !document->fileURL().isEmpty()) return QFileInfo(document->fileURL()).absolutePath();
  const QString last = KLUserDefaults::standardUserDefaults().objectForKey(kLastFolderKey).toString();
  return !last.isEmpty() && QFileInfo(last).isDir() ? last : QString();
}

void KLDocumentSession::noteFolderUsed(const QString& path) {
  KLUserDefaults::standardUserDefaults().setObject(QFileInfo(path).absolutePath(), kLastFolderKey);
}

void KLDocumentSession::openFiles(const QStringList& paths, QWidget* parent) {
  for (const QString& path : paths) {
    if (QFileInfo(path).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0) {
      importFile(path);
    } else {
      openDocument(path, parent);
    }
  }
}

bool KLDocumentSession::isAcceptedDrop(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("klnotes") || suffix == QLatin1String("klscenes") || suffix == QLatin1String("xml");
}

// Saving

bool KLDocumentSession::saveDocument(KLPlatformDocument* document, QWidget* parent) {
  if (!document) return false;
  if (document->fileURL().isEmpty()) return saveDocumentAs(document, parent);
  if (document->fileChangedOnDisk()) {
    // Someone else saved the file (a shared project drive): theirs is not
    // replaced without asking.
    KLAlert alert;
    alert.messageText = QStringLiteral("The file of the document %1 has been changed by another application since it was opened or saved.")
                            .arg(quoted(document->displayName()));
    alert.informativeText = QStringLiteral("Saving replaces their version with yours. To keep both, save yours under another name.");
    alert.buttons = {QStringLiteral("Overwrite"), QStringLiteral("Save As…"), QStringLiteral("Cancel")};
    alert.style = KLAlert::Warning;
    switch (panels_.runAlert(parent, alert).button) {
      case KLPanels::kFirstButton: break;
      case KLPanels::kSecondButton: return saveDocumentAs(document, parent);
      default: return false;
    }
  }
  KLError error;
  if (!document->saveToFile(document->fileURL(), &error)) {
    presentError(parent, error.description, error.recoverySuggestion);
    return false;
  }
  forgetAutosave(document);
  return true;
}

bool KLDocumentSession::saveDocumentAs(KLPlatformDocument* document, QWidget* parent) {
  if (!document) return false;
  KLSavePanelRequest request;
  request.title = QStringLiteral("Save As");
  request.prompt = QStringLiteral("Save");
  request.allowedType = documents_.extensionForType(document->fileType());
  const QFileInfo file(document->fileURL());
  request.nameFieldValue = document->fileURL().isEmpty() ? document->displayName() : file.completeBaseName();
  if (!request.allowedType.isEmpty()) request.nameFieldValue += "." + request.allowedType;
  request.directory = panelDirectory(document);
  std::optional<QString> path = panels_.runSavePanel(parent, request);
  if (!path) return false;
  noteFolderUsed(*path);
  if (!request.allowedType.isEmpty() && QFileInfo(*path).suffix() != request.allowedType) {
    *path += "." + request.allowedType;
  }
  KLError error;
  if (!document->saveToFile(*path, &error)) {
    presentError(parent, error.description, error.recoverySuggestion);
    return false;
  }
  forgetAutosave(document);
  noteRecentDocument(document->fileURL());
  return true;
}

void KLDocumentSession::revertDocumentToSaved(KLPlatformDocument* document, QWidget* parent) {
  if (!document || document->fileURL().isEmpty()) return;
  KLAlert alert;
  alert.messageText = QStringLiteral("Do you want to revert to the most recently saved version of the document %1?")
                          .arg(quoted(document->displayName()));
  alert.informativeText = QStringLiteral("Your current changes will be lost.");
  alert.buttons = {QStringLiteral("Revert"), QStringLiteral("Cancel")};
  alert.style = KLAlert::Warning;
  if (panels_.runAlert(parent, alert).button != KLPanels::kFirstButton) return;
  revertAfterAsking(document, parent);
}

void KLDocumentSession::revertAfterAsking(KLPlatformDocument* document, QWidget* parent) {
  KLError error;
  if (!document->revertToSaved(&error)) {
    presentError(parent, error.description, error.recoverySuggestion);
    return;
  }
  forgetAutosave(document);
  presentReadWarnings(document, parent);
}

void KLDocumentSession::checkFileOnDisk(KLPlatformDocument* document, QWidget* parent) {
  if (!document || document->fileURL().isEmpty() || !document->fileChangedOnDisk()) return;
  if (!QFileInfo(document->fileURL()).isFile()) return;  // removed: Save makes it again
  // Each version on disk is offered once; Save still asks before replacing it.
  const QDateTime modified = QFileInfo(document->fileURL()).lastModified();
  const QString seen = document->fileURL() + QLatin1Char('|') + modified.toString(Qt::ISODateWithMs);
  if (offeredRevisions_.contains(seen)) return;
  offeredRevisions_.insert(seen);
  KLAlert alert;
  alert.messageText = QStringLiteral("The file of the document %1 has been changed by another application.")
                          .arg(quoted(document->displayName()));
  alert.informativeText = document->isDocumentEdited()
                              ? QStringLiteral("Do you want to revert to the version on disk? Your unsaved changes will be lost.")
                              : QStringLiteral("Do you want to revert to the version on disk?");
  alert.buttons = {QStringLiteral("Revert"), QStringLiteral("Keep This Version")};
  alert.style = KLAlert::Warning;
  if (panels_.runAlert(parent, alert).button != KLPanels::kFirstButton) return;
  revertAfterAsking(document, parent);
}

// Closing

bool KLDocumentSession::shouldCloseDocument(KLPlatformDocument* document, QWidget* parent) {
  if (!document || !document->isDocumentEdited()) return true;
  KLAlert alert;
  alert.messageText =
      QStringLiteral("Do you want to save the changes made to the document %1?").arg(quoted(document->displayName()));
  alert.informativeText = QStringLiteral("Your changes will be lost if you don't save them.");
  alert.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
  alert.style = KLAlert::Warning;
  switch (panels_.runAlert(parent, alert).button) {
    case KLPanels::kFirstButton:
      return saveDocument(document, parent);
    case KLPanels::kSecondButton:
      return true;
    default:
      return false;
  }
}

bool KLDocumentSession::closeDocument(KLPlatformDocument* document) {
  if (QMainWindow* window = windowForDocument(document)) return window->close();
  if (!shouldCloseDocument(document, nullptr)) return false;
  windowClosed(document);
  return true;
}

bool KLDocumentSession::closeAllDocuments() {
  for (const auto& document : std::vector(documents_.documents())) {
    if (!closeDocument(document.get())) return false;
  }
  return true;
}

void KLDocumentSession::windowClosed(KLPlatformDocument* document) {
  std::shared_ptr<KLPlatformDocument> keep;
  for (const auto& open : documents_.documents()) {
    if (open.get() == document) keep = open;
  }
  if (!keep) return;
  // Saved, or its changes given up with Don't Save: nothing to recover.
  forgetAutosave(document);
  documents_.removeDocument(document);
  accessoryViews_.erase(document);
  dropWindowFor(document);
}

// Autosave and recovery

void KLDocumentSession::enableAutosave(const QString& folder, int intervalMs) {
  autosave_ = std::make_unique<KLAutosaveStore>(folder);
  if (!autosave_->isHeld()) setAutosaveProblem(autosave_->lockProblem());
  autosaveTimer_.setInterval(intervalMs);
  connect(&autosaveTimer_, &QTimer::timeout, this, &KLDocumentSession::autosaveNow, Qt::UniqueConnection);
  autosaveTimer_.start();
}

void KLDocumentSession::forgetAutosave(const KLPlatformDocument* document) {
  if (autosave_) autosave_->remove(*document);
  autosavedStates_.erase(document);
}

void KLDocumentSession::autosaveNow() {
  if (!autosave_) return;
  for (const auto& document : documents_.documents()) {
    if (!document->isDocumentEdited()) {
      if (autosave_->hasCopy(*document)) forgetAutosave(document.get());
      continue;
    }
    const std::uint64_t state = document->undoManager().stateId();
    const auto written = autosavedStates_.find(document.get());
    if (written != autosavedStates_.end() && written->second == state && autosave_->hasCopy(*document)) continue;
    KLError error;
    if (autosave_->save(*document, &error)) {
      autosavedStates_[document.get()] = state;
      if (autosave_->isHeld()) setAutosaveProblem({});
    } else {
      // Tried again at the next interval; the last good copy stays.
      setAutosaveProblem(error.description);
    }
  }
}

void KLDocumentSession::setAutosaveProblem(const QString& problem) {
  if (problem == autosaveProblem_) return;
  const bool started = autosaveProblem_.isEmpty();
  autosaveProblem_ = problem;
  if (!problem.isEmpty() && started) KLLog(QStringLiteral("KLDocumentSession: unsaved work is not kept aside: %1").arg(problem));
  Q_EMIT autosaveProblemChanged(problem);
}

std::shared_ptr<KLPlatformDocument> KLDocumentSession::openRecovered(const KLAutosaveStore::Entry& entry, QWidget* parent) {
  KLError error;
  std::shared_ptr<KLPlatformDocument> document = documents_.makeUntitledDocumentOfType(entry.typeName, &error);
  if (document && !document->readFromFile(entry.contentsPath, entry.typeName, &error)) document.reset();
  if (!document) {
    presentError(parent, QStringLiteral("The recovered document %1 could not be opened.").arg(quoted(entry.displayName)),
                 error.description + QStringLiteral("\nIts copy stays in %1.").arg(QDir::toNativeSeparators(entry.folder)));
    return nullptr;
  }
  if (!entry.originalPath.isEmpty()) {
    // Saving goes to the document's own file, asking first if that changed
    // since the copy was made (someone may have saved it meanwhile).
    document->setFileURL(entry.originalPath);
    if (!KLAutosaveStore::originalChanged(entry)) {
      document->noteFileOnDisk();
    } else {
      document->noteFileStamp(entry.originalStamp.value_or(KLPlatformDocument::FileStamp{}));
    }
    document->updateChangeCount(KLChangeCount::Done);
  } else {
    document->updateChangeCount(KLChangeCount::ReadOtherContents);
  }
  documents_.addDocument(document);
  showWindowFor(document.get());
  // Kept safe in this run's store before the old copy goes.
  if (autosave_ && autosave_->save(*document, &error)) autosavedStates_[document.get()] = document->undoManager().stateId();
  return document;
}

int KLDocumentSession::offerRecovery(QWidget* parent) {
  if (!autosave_) return 0;
  const std::vector<KLAutosaveStore::Entry> entries = autosave_->recoverable();
  if (entries.empty()) return 0;
  QStringList lines;
  bool anyChanged = false;
  for (const KLAutosaveStore::Entry& entry : entries) {
    const bool changed = KLAutosaveStore::originalChanged(entry);
    anyChanged = anyChanged || changed;
    lines.append(QStringLiteral("%1 (%2, changes of %3)%4")
                     .arg(entry.displayName,
                          entry.originalPath.isEmpty() ? QStringLiteral("never saved") : QDir::toNativeSeparators(entry.originalPath),
                          QLocale().toString(entry.written.toLocalTime(), QLocale::ShortFormat),
                          changed ? QStringLiteral(": its file has been changed since, by another application or "
                                                   "another person")
                                  : QString()));
  }
  KLAlert alert;
  alert.messageText = entries.size() == 1
                          ? QStringLiteral("Kinoloom ended without saving the changes to a document. Do you want to open it?")
                          : QStringLiteral("Kinoloom ended without saving the changes to %1 documents. Do you want to open them?").arg(entries.size());
  alert.informativeText = lines.join(QLatin1Char('\n')) +
                          QStringLiteral("\n\nOpened documents show the recovered changes, not yet saved. "
                                         "Not Now keeps them for the next launch; Discard deletes the changes.") +
                          (anyChanged ? QStringLiteral(" Saving a document whose file has changed asks before it "
                                                       "replaces the other version.")
                                      : QString());
  alert.buttons = {QStringLiteral("Open"), QStringLiteral("Not Now"), QStringLiteral("Discard")};
  alert.style = KLAlert::Warning;
  const int button = panels_.runAlert(parent, alert).button;
  int opened = 0;
  for (const KLAutosaveStore::Entry& entry : entries) {
    if (button == KLPanels::kFirstButton) {
      if (!openRecovered(entry, parent)) continue;
      ++opened;
      KLAutosaveStore::forgetRecovered(entry);
    } else if (button == KLPanels::kThirdButton) {
      KLAutosaveStore::forgetRecovered(entry);
    }
  }
  return opened;
}

// Export and import

KLExportAccessoryView* KLDocumentSession::exportAccessoryView(const KLPlatformDocument* document) const {
  const auto it = accessoryViews_.find(document);
  return it == accessoryViews_.end() ? nullptr : it->second.get();
}

std::optional<QString> KLDocumentSession::runExportPanel(KLDocument* document, const QString& title,
                                                         const QString& extension, QWidget* accessory,
                                                         QWidget* parent) {
  KLSavePanelRequest request;
  request.title = title;
  request.prompt = QStringLiteral("Export");
  request.allowedType = extension;
  const QFileInfo file(document->fileURL());
  // The proposed name carries its extension: "reel.v2" must not pass for a
  // name with an extension of its own.
  const QString base = document->fileURL().isEmpty() ? document->displayName() : file.completeBaseName();
  request.nameFieldValue = base + QLatin1Char('.') + extension;
  request.directory = panelDirectory(document);
  request.accessory = accessory;
  std::optional<QString> path = panels_.runSavePanel(parent, request);
  if (!path) return path;
  noteFolderUsed(*path);
  // The extension unless the user typed an extension of their own: none, or
  // only the proposed name's own dots, gets it.
  const QFileInfo chosen(*path);
  if (chosen.suffix().isEmpty() || chosen.fileName() == base) *path += QLatin1Char('.') + extension;
  return path;
}

void KLDocumentSession::exportDocument(KLDocument* document, QWidget* parent) {
  if (!document) return;
  std::unique_ptr<KLExportAccessoryView>& accessory = accessoryViews_[document];
  if (!accessory) accessory = std::make_unique<KLExportAccessoryView>();
  const std::optional<QString> path = runExportPanel(document, QStringLiteral("Export as Tab-Delimited Text"),
                                                     QStringLiteral("txt"), accessory.get(), parent);
  if (!path) return;
  KLError error;
  // The rows as the window lists them; a document shown in no window
  // (never the case in the application) exports every row.
  const KLWindowCommands* controller = windowControllerForDocument(document);
  const KLItemScope scope = KLDocument::exportScope();
  const bool excel = KLDocument::exportExcelFormattedText();
  std::optional<QString> text = controller ? controller->tabDelimitedText(scope, excel) : std::nullopt;
  if (!text) {
    const bool none = scope == KLItemScopeSelected;
    if (auto* notes = dynamic_cast<KLEditorNotesDocument*>(document))
      text = notes->tabDelimitedText(none ? KLEditorNoteList() : notes->notesInAllNotesOrder(), excel,
                                     KLEditorNotesTextOptions::fromUserDefaults());
    else if (auto* scenes = dynamic_cast<KLSceneTimingsDocument*>(document))
      text = scenes->tabDelimitedText(none ? KLSceneTimingList() : scenes->scenesInAllScenesOrder(), excel);
  }
  if (!KLDocument::writeFileAtomically(*path, text.value_or(QString()).toUtf8(), &error)) {
    presentError(parent, error.description, error.recoverySuggestion);
  }
}

KLEditorNoteList KLDocumentSession::notesToExport(const KLEditorNotesDocument& document) const {
  const KLItemScope scope = KLDocument::notesExportScope();
  if (auto* window = dynamic_cast<KLEditorNotesWindowController*>(windowControllerForDocument(&document)))
    return window->notesForScope(scope);
  return scope == KLItemScopeSelected ? KLEditorNoteList() : document.notesInAllNotesOrder();
}

void KLDocumentSession::exportNotes(KLDocument* document, KLNotesExportFormat format, QWidget* parent) {
  auto* notes = dynamic_cast<KLEditorNotesDocument*>(document);
  if (!notes) return;
  if (!notesExportAccessory_) {
    KLDocument::registerDefaults();
    notesExportAccessory_ = std::make_unique<KLSettingsAccessoryView>();
    notesExportAccessory_->setObjectName("KLNotesExportAccessoryView");
    notesExportAccessory_->addChoice(QStringLiteral("Export:"), KLSettingKeys::exportNotesScope,
                                     {{QStringLiteral("All notes"), KLItemScopeAll},
                                      {QStringLiteral("The notes shown (filter and search)"), KLItemScopeShown},
                                      {QStringLiteral("The selected notes"), KLItemScopeSelected}});
  }
  const std::optional<QString> path =
      runExportPanel(document, QStringLiteral("Export as %1").arg(KLNotesExport::formatTitle(format)),
                     KLNotesExport::fileExtension(format), notesExportAccessory_.get(), parent);
  if (!path) return;
  KLError error;
  QStringList warnings;
  if (!KLNotesExport::writeFile(*path, format, KLNotesExport::inputFor(*notes, notesToExport(*notes)), &error, &warnings)) {
    presentError(parent, error.description, error.recoverySuggestion);
    return;
  }
  if (warnings.isEmpty()) return;
  KLAlert alert;
  alert.messageText = QStringLiteral("The notes were exported as %1, with what the format could not hold changed.")
                          .arg(KLNotesExport::formatTitle(format));
  alert.informativeText = warnings.join(QStringLiteral("\n\n"));
  alert.buttons = {QStringLiteral("OK")};
  panels_.runAlert(parent, alert);
}

void KLDocumentSession::printWindow(const KLWindowCommands* controller, QWidget* parent) {
  const KLDocument* document = controller ? controller->commandDocument() : nullptr;
  const std::optional<KLReport> report = controller ? controller->printedReport() : std::nullopt;
  if (!document || !report) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(KLReportPrinter::defaultPageLayout());
  // Printing to a file proposes the document's name.
  printer.setDocName(document->displayName());
  if (!panels_.runPrintDialog(parent, printer)) return;
  // A cancel aborts the job while it is still open, so that nothing of it
  // reaches the printer.
  const KLReportPrinter::Progress shown =
      reportProgress(parent, QStringLiteral("Printing %1...").arg(quoted(document->displayName())), report->rows.size());
  const auto progress = [&shown, &printer](qsizetype done, qsizetype all) {
    if (shown(done, all)) return true;
    printer.abort();
    return false;
  };
  if (!KLReportPrinter::print(*report, printer, progress)) return;
  if (printer.printerState() == QPrinter::Error)
    presentError(parent, QStringLiteral("The report could not be printed."),
                 QStringLiteral("The printer reported an error. Check the printer, then print again."));
}

void KLDocumentSession::exportPdf(const KLWindowCommands* controller, QWidget* parent) {
  KLDocument* document = controller ? controller->commandDocument() : nullptr;
  const std::optional<KLReport> report = controller ? controller->printedReport() : std::nullopt;
  if (!document || !report) return;
  const std::optional<QString> path =
      runExportPanel(document, QStringLiteral("Export as PDF"), QStringLiteral("pdf"), nullptr, parent);
  if (!path) return;
  KLError error;
  bool cancelled = false;
  const bool written = KLReportPrinter::writePdf(
      *report, *path, &error,
      reportProgress(parent, QStringLiteral("Writing %1...").arg(quoted(QFileInfo(*path).fileName())), report->rows.size()),
      &cancelled);
  if (!written && !cancelled) presentError(parent, error.description, error.recoverySuggestion);
}

int KLDocumentSession::autosaveIntervalSeconds(const KLUserDefaults& defaults) {
  const QString key = QStringLiteral("KLAutosaveIntervalSeconds");
  const QVariant stored = defaults.objectForKey(key);
  if (!stored.isValid()) return kDefaultAutosaveSeconds;
  // Settings files keep numbers as text: "45" is as good as 45, "2.5" is not.
  bool whole = false;
  const qlonglong seconds = stored.toString().toLongLong(&whole);
  if (whole && seconds >= 1 && seconds <= 86400) return int(seconds);
  KLLog(QStringLiteral("KLDocumentSession: the setting %1 is \"%2\", not a whole number of seconds from 1 to 86400; "
                       "%3 is used")
            .arg(key, stored.toString())
            .arg(kDefaultAutosaveSeconds));
  return kDefaultAutosaveSeconds;
}

KLReportPrinter::Progress KLDocumentSession::reportProgress(QWidget* parent, const QString& label, qsizetype rows) {
  // Shown once the report takes more than a moment; Cancel stops it between
  // rows. Modal, so that nothing changes the document while it is printed.
  auto dialog = std::make_shared<QProgressDialog>(label, QStringLiteral("Cancel"), 0, int(std::min<qsizetype>(rows, INT_MAX)),
                                                  parent ? parent->window() : nullptr);
  dialog->setObjectName(QStringLiteral("KLReportProgress"));
  dialog->setWindowTitle(QStringLiteral("Report"));
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setMinimumDuration(kReportProgressDelayMs);
  dialog->setAutoReset(false);
  dialog->setAutoClose(false);
  return [dialog](qsizetype done, qsizetype all) {
    dialog->setMaximum(int(std::min<qsizetype>(all, INT_MAX)));
    dialog->setValue(int(std::min<qsizetype>(done, INT_MAX)));  // runs the events of a shown dialog
    QCoreApplication::processEvents();
    const bool goOn = !dialog->wasCanceled();
    if (!goOn || done >= all) dialog->hide();
    return goOn;
  };
}

void KLDocumentSession::importAction(QWidget* parent) {
  const KLBundle& bundle = KLBundle::mainBundle();
  KLOpenPanelRequest request;
  request.title = bundle.localizedStringForKey("Import Final Cut Pro XML");
  request.prompt = bundle.localizedStringForKey("Import");
  request.allowedTypes = {QStringLiteral("xml")};
  request.directory = panelDirectory(documentForWindow(parent ? parent->window() : nullptr).get());
  if (!importAccessory_) {
    KLDocument::registerDefaults();
    importAccessory_ = std::make_unique<KLSettingsAccessoryView>();
    importAccessory_->setObjectName("KLImportAccessoryView");
    importAccessory_->addCheckBox(QStringLiteral("Text generators"), KLSettingKeys::importTextGenerators);
    importAccessory_->addCheckBox(QStringLiteral("Markers of the sequence and of its clips"),
                                  KLSettingKeys::importMarkers);
  }
  request.accessory = importAccessory_.get();
  const QStringList paths = panels_.runOpenPanel(parent, request);
  if (paths.isEmpty()) return;
  noteFolderUsed(paths.last());
  importFile(paths.last());
}

bool KLDocumentSession::importFile(const QString& path) {
  KLDocument::registerDefaults();
  const KLUserDefaultsController& settings = KLUserDefaultsController::sharedUserDefaultsController();
  KLImportOptions options;
  options.textGenerators = settings.valueForSetting(KLSettingKeys::importTextGenerators).toBool();
  options.markers = settings.valueForSetting(KLSettingKeys::importMarkers).toBool();
  if (!options.textGenerators && !options.markers) {
    presentError(nullptr, KLBundle::mainBundle().localizedStringForKey("The file could not be imported."),
                 QStringLiteral("The import options leave nothing to import: choose text generators, markers or "
                                "both in the Import panel."));
    return false;
  }
  importer_->setImportOptions(options);
  return progressWindow_->start(path);
}

void KLDocumentSession::showImportedDocument(const std::shared_ptr<KLEditorNotesDocument>& document) {
  const QStringList warnings = importer_->warnings();
  documents_.addDocument(document);
  showWindowFor(document.get());
  if (warnings.isEmpty()) return;
  // Said over the new window, so that the user checks the notes it names.
  KLAlert alert;
  alert.messageText = QStringLiteral("The notes were imported, but not all as the file gives them.");
  alert.informativeText = warnings.join(QStringLiteral("\n\n"));
  alert.buttons = {QStringLiteral("OK")};
  alert.style = KLAlert::Warning;
  panels_.runAlert(windowForDocument(document.get()), alert);
}

// Recent documents

QStringList KLDocumentSession::recentDocuments() const {
  return KLUserDefaults::standardUserDefaults().objectForKey(kRecentDocumentsKey).toStringList();
}

void KLDocumentSession::noteRecentDocument(const QString& path) {
  if (path.isEmpty()) return;
  QStringList recent = recentDocuments();
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > kMaxRecentDocuments) recent.removeLast();
  KLUserDefaults::standardUserDefaults().setObject(recent, kRecentDocumentsKey);
  Q_EMIT recentDocumentsChanged();
}

void KLDocumentSession::clearRecentDocuments() {
  KLUserDefaults::standardUserDefaults().setObject(QStringList(), kRecentDocumentsKey);
  Q_EMIT recentDocumentsChanged();
}

void KLDocumentSession::presentError(QWidget* parent, const QString& message, const QString& informative) {
  KLAlert alert;
  alert.messageText = message;
  alert.informativeText = informative;
  alert.buttons = {QStringLiteral("OK")};
  alert.style = KLAlert::Critical;
  panels_.runAlert(parent, alert);
}
