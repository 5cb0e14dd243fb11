#include "KLDocumentSession.h"

#include "KLBundle.h"
#include "KLDocumentWindowFrame.h"
#include "KLExportAccessoryView.h"
#include "KLImportProgressWindow.h"
#include "KLPanels.h"
#include "documents/KLDocumentTypes.h"
#include "documents/KLEditorNotesDocument.h"
#include "import/KLEditorNotesImporter.h"
#include "documents/KLSceneTimingsDocument.h"
#include "notes_window/KLEditorNotesWindowController.h"
#include "scenes_window/KLSceneTimingsWindowController.h"
#include "platform/KLUserDefaults.h"

#include <QDir>
#include <QFileInfo>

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
    document->close();
    documents_.removeDocument(document.get());
  }
  KLEditorNotesDocument::setWindowFactory(nullptr);
  KLSceneTimingsDocument::setWindowFactory(nullptr);
}

template <class Controller>
std::shared_ptr<Controller> KLDocumentSession::makeWindowController() {
  // Once its window is made, the window gets its frame and the menus.
  auto controller = std::make_shared<Controller>();
  Controller* raw = controller.get();
  connect(raw, &Controller::windowLoaded, this, [this, raw] { documentWindowLoaded(raw); });
  return controller;
}

void KLDocumentSession::installWindowFactories() {
  KLEditorNotesDocument::setWindowFactory([this] { return makeWindowController<KLEditorNotesWindowController>(); });
  KLSceneTimingsDocument::setWindowFactory([this] { return makeWindowController<KLSceneTimingsWindowController>(); });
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
  if (!document) return nullptr;
  for (const auto& controller : document->windowControllers()) {
    if (auto* commands = dynamic_cast<KLWindowCommands*>(controller.get())) {
      return commands->isWindowLoaded() ? commands->window() : nullptr;
    }
  }
  return nullptr;
}

// Making and opening

std::shared_ptr<KLPlatformDocument> KLDocumentSession::newDocument(const QString& typeName) {
  if (!canShowType(typeName)) return nullptr;
  KLError error;
  std::shared_ptr<KLPlatformDocument> document = documents_.makeUntitledDocumentOfType(typeName, &error);
  if (!document) return nullptr;  // nothing to show; New stays quiet
  documents_.addDocument(document);
  document->makeWindowControllers();
  document->showWindows();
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
  if (!alreadyOpen) document->makeWindowControllers();
  document->showWindows();
  noteRecentDocument(document->fileURL());
  return document;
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
  KLError error;
  if (!document->saveToFile(document->fileURL(), &error)) {
    presentError(parent, error.description, error.recoverySuggestion);
    return false;
  }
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
  KLError error;
  if (!document->revertToSaved(&error)) presentError(parent, error.description, error.recoverySuggestion);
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
  documents_.removeDocument(document);
  accessoryViews_.erase(document);
  keep->close();
}

// Export and import

KLExportAccessoryView* KLDocumentSession::exportAccessoryView(const KLPlatformDocument* document) const {
  const auto it = accessoryViews_.find(document);
  return it == accessoryViews_.end() ? nullptr : it->second.get();
}

void KLDocumentSession::exportDocument(KLDocument* document, QWidget* parent) {
  if (!document) return;
  std::unique_ptr<KLExportAccessoryView>& accessory = accessoryViews_[document];
  if (!accessory) accessory = std::make_unique<KLExportAccessoryView>();
  KLSavePanelRequest request;
  request.title = QStringLiteral("Export as Tab-Delimited Text");
  request.prompt = QStringLiteral("Export");
  request.allowedType = QStringLiteral("txt");
  const QFileInfo file(document->fileURL());
  // The proposed name carries its extension: "reel.v2" must not pass for a
  // name with an extension of its own.
  const QString base = document->fileURL().isEmpty() ? document->displayName() : file.completeBaseName();
  request.nameFieldValue = base + QStringLiteral(".txt");
  request.directory = panelDirectory(document);
  request.accessory = accessory.get();
  std::optional<QString> path = panels_.runSavePanel(parent, request);
  if (!path) return;
  noteFolderUsed(*path);
  // ".txt" unless the user typed an extension of their own: none, or only
  // the proposed name's own dots, gets it.
  const QFileInfo chosen(*path);
  if (chosen.suffix().isEmpty() || chosen.fileName() == base) *path += QStringLiteral(".txt");
  KLError error;
  if (!document->writeTabDelimitedText(*path, KLDocument::exportScope(), KLDocument::exportExcelFormattedText(),
                                       &error)) {
    presentError(parent, error.description, error.recoverySuggestion);
  }
}

void KLDocumentSession::importAction(QWidget* parent) {
  const KLBundle& bundle = KLBundle::mainBundle();
  KLOpenPanelRequest request;
  request.title = bundle.localizedStringForKey("Import Final Cut Pro XML");
  request.prompt = bundle.localizedStringForKey("Import");
  request.allowedTypes = {QStringLiteral("xml")};
  request.directory = panelDirectory(documentForWindow(parent ? parent->window() : nullptr).get());
  const QStringList paths = panels_.runOpenPanel(parent, request);
  if (paths.isEmpty()) return;
  noteFolderUsed(paths.last());
  importFile(paths.last());
}

bool KLDocumentSession::importFile(const QString& path) { return progressWindow_->start(path); }

void KLDocumentSession::showImportedDocument(const std::shared_ptr<KLEditorNotesDocument>& document) {
  documents_.addDocument(document);
  document->makeWindowControllers();
  document->showWindows();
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
