/*
 * Turns type names and file paths into document objects and keeps the shared list of open ones.
 * Opening first looks for a listed document with the same canonical path, then picks a type by
 * extension, has its factory make the document, reads the file and lists the document only once
 * reading has worked. An untitled document is returned unlisted, so its caller has to pass it to
 * addDocument. Type lookups run in registration order, and the first match wins.
 */
#include "KLDocumentController.h"

#include <QFileInfo>
#include <QObject>

namespace {

const QString kDomain = QStringLiteral("KLDocumentErrorDomain");

// Two paths name the same file when their canonical forms agree (or, for a
// file that does not exist, their absolute forms).
QString canonical(const QString& path) {
  const QFileInfo info(path);
  const QString resolved = info.canonicalFilePath();
  return resolved.isEmpty() ? info.absoluteFilePath() : resolved;
}

}  // namespace

KLDocumentController& KLDocumentController::sharedDocumentController() {
  static KLDocumentController controller;
  return controller;
}

void KLDocumentController::registerDocumentType(const QString& typeName, const QString& extension, Factory factory) {
  // QFileInfo::suffix() gives no dot, so one leading dot is dropped here: ".klnotes" is kept as
  // "klnotes".
  types_.push_back({typeName, extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension, std::move(factory)});
}

// The pointer goes into types_, so registering another type may leave it dangling; use it at once
// and don't store it.
const KLDocumentController::DocumentType* KLDocumentController::typeNamed(const QString& name) const {
  for (const DocumentType& type : types_)
    if (type.name == name) return &type;
  return nullptr;
}

QString KLDocumentController::typeForFileName(const QString& path) const {
  // Just the text after the last dot counts: "act.one.klnotes" gives "klnotes".
  const QString suffix = QFileInfo(path).suffix();
  for (const DocumentType& type : types_)
    if (type.extension.compare(suffix, Qt::CaseInsensitive) == 0) return type.name;
  return {};
}

QString KLDocumentController::extensionForType(const QString& typeName) const {
  const DocumentType* type = typeNamed(typeName);
  return type ? type->extension : QString();
}

std::shared_ptr<KLPlatformDocument> KLDocumentController::makeUntitledDocumentOfType(const QString& typeName,
                                                                                   KLError* error) {
  const DocumentType* type = typeNamed(typeName);
  if (!type) {
    if (error) *error = {kDomain, 1, QObject::tr("Kinoloom has no document type \"%1\".").arg(typeName), {}};
    return nullptr;
  }
  std::shared_ptr<KLPlatformDocument> document = type->factory();
  document->setFileType(typeName);
  // Counted after the type is found, so an unknown type uses up no number; the first document gets
  // 1.
  document->setUntitledNumber(++untitledCount_);
  return document;
}

std::shared_ptr<KLPlatformDocument> KLDocumentController::documentForFile(const QString& path) const {
  const QString wanted = canonical(path);
  for (const auto& document : documents_)
    if (!document->fileURL().isEmpty() && canonical(document->fileURL()) == wanted) return document;
  return nullptr;
}

std::shared_ptr<KLPlatformDocument> KLDocumentController::openDocumentWithContentsOfFile(const QString& path,
                                                                                       KLError* error,
                                                                                       bool* alreadyOpen) {
  if (alreadyOpen) *alreadyOpen = false;
  if (auto open = documentForFile(path)) {
    if (alreadyOpen) *alreadyOpen = true;
    return open;
  }
  const QString typeName = typeForFileName(path);
  const DocumentType* type = typeNamed(typeName);
  if (!type) {
    if (error)
      *error = {kDomain, 2,
                QObject::tr("The file \"%1\" could not be opened: Kinoloom cannot open files of this kind.")
                    .arg(QFileInfo(path).fileName()),
                {}};
    return nullptr;
  }
  std::shared_ptr<KLPlatformDocument> document = type->factory();
  document->setFileType(typeName);
  // On failure the new document is dropped here, before it has a URL or a place in the list.
  if (!document->readFromFile(path, typeName, error)) return nullptr;
  document->setFileURL(canonical(path));
  document->noteFileOnDisk();
  // Reading may have recorded undo actions and changes; clearing both afterwards lets the document
  // start unmodified with nothing to undo.
  document->undoManager().removeAllActions();
  document->updateChangeCount(KLChangeCount::Cleared);
  addDocument(document);
  return document;
}

void KLDocumentController::addDocument(const std::shared_ptr<KLPlatformDocument>& document) {
  for (const auto& open : documents_)
    if (open == document) return;
  documents_.push_back(document);
}

// Matches by address, so an unlisted document is ignored; erasing gives up the controller's share
// of ownership, which may destroy the document.
void KLDocumentController::removeDocument(const KLPlatformDocument* document) {
  std::erase_if(documents_, [document](const auto& open) { return open.get() == document; });
}
