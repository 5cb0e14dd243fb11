#pragma once

// KLAutosaveStore: copies of documents with unsaved changes, kept so that a
// crash, a kill or a power cut loses at most the last few seconds of work.
//
// - Each running application has its own folder under the store's folder
//   (the application's data folder), held by a lock file. A folder whose
//   lock is free belongs to an application that ended without cleaning up:
//   its documents are recoverable().
// - save() writes a small property list (the document's file, display name,
//   type and when it was written), then the document itself (untitled ones
//   too) in its own format, each through KLAtomicFile: the description is
//   there before the copy, so a kill between the two never leaves a copy
//   nobody can offer. remove() deletes both; the owner calls it when the
//   document is saved, reverted or closed without saving, so only unsaved
//   work is ever offered back.
// - recoverable() sweeps what a killed application left half written: a
//   description without its copy, a copy without its description, and the
//   atomic writer's temporary files; a folder left empty goes too.
// - isHeld() says whether the lock on the store's own folder is held: when
//   it is not (the data folder cannot be written), copies may still be made
//   but another application could take them for abandoned work.
// - A recovered entry stays until forgetRecovered() (after it was opened and
//   copied into the running store, or when the user discards it), so
//   declining to open it keeps it for the next launch.
//
// Main thread only; it knows nothing of windows.

#include "KLError.h"
#include "KLPlatformDocument.h"

#include <QDateTime>
#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class KLAutosaveStore {
 public:
  struct Entry {
    QString folder;        // the crashed application's folder
    QString contentsPath;  // the document's copy
    QString originalPath;  // its file, empty for an untitled document
    QString displayName;
    QString typeName;
    QDateTime written;
  };

  // `root`: where every application's folder goes (made when missing).
  explicit KLAutosaveStore(const QString& root);
  ~KLAutosaveStore();
  KLAutosaveStore(const KLAutosaveStore&) = delete;
  KLAutosaveStore& operator=(const KLAutosaveStore&) = delete;

  // False, with `error`, when the copy could not be written (the previous
  // copy of the document, if any, stays).
  bool save(const KLPlatformDocument& document, KLError* error);
  void remove(const KLPlatformDocument& document);
  bool hasCopy(const KLPlatformDocument& document) const;

  // The documents left by applications that ended without cleaning up,
  // oldest first.
  std::vector<Entry> recoverable() const;
  // Deletes an entry's files, and its folder once empty.
  static void forgetRecovered(const Entry& entry);

  QString folder() const { return folder_; }
  bool isHeld() const { return lock_ && lock_->isLocked(); }
  // Why the lock could not be taken; empty when it is held.
  QString lockProblem() const;

 private:
  QString folderProblem() const;
  QString pathFor(const KLPlatformDocument& document, const QString& suffix) const;

  QString root_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  std::vector<const KLPlatformDocument*> saved_;
  std::vector<std::pair<const KLPlatformDocument*, int>> ids_;
  int nextId_ = 1;
};
