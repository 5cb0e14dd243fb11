#pragma once

// KLDocumentController: makes, opens and lists the open documents.
//
// Document types are registered with a type name, the file name extension
// that marks their files (".klnotes", ".klscenes") and a factory. The
// controller then
// - makes an untitled document of a type, numbering untitled documents for
//   their display names ("Untitled", "Untitled 2", ...);
// - opens a file as a document of the type its extension names; a file that
//   is already open gives the open document;
// - keeps the list of open documents (addDocument, removeDocument).
//
// Main thread only.

#include "KLError.h"
#include "KLPlatformDocument.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class KLDocumentController {
 public:
  using Factory = std::function<std::shared_ptr<KLPlatformDocument>()>;

  static KLDocumentController& sharedDocumentController();

  void registerDocumentType(const QString& typeName, const QString& extension, Factory factory);
  // The type whose extension the file name has, or an empty string.
  QString typeForFileName(const QString& path) const;
  QString extensionForType(const QString& typeName) const;

  std::shared_ptr<KLPlatformDocument> makeUntitledDocumentOfType(const QString& typeName, KLError* error);
  // Opens (or finds) the document of a file. `alreadyOpen`, when given, tells
  // which of the two happened. The document is added to the list.
  std::shared_ptr<KLPlatformDocument> openDocumentWithContentsOfFile(const QString& path, KLError* error,
                                                                     bool* alreadyOpen = nullptr);
  std::shared_ptr<KLPlatformDocument> documentForFile(const QString& path) const;

  void addDocument(const std::shared_ptr<KLPlatformDocument>& document);
  void removeDocument(const KLPlatformDocument* document);
  const std::vector<std::shared_ptr<KLPlatformDocument>>& documents() const { return documents_; }

 private:
  struct DocumentType {
    QString name;
    QString extension;
    Factory factory;
  };
  const DocumentType* typeNamed(const QString& name) const;

  std::vector<DocumentType> types_;
  std::vector<std::shared_ptr<KLPlatformDocument>> documents_;
  int untitledCount_ = 0;
};
