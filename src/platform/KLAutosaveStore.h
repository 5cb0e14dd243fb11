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
// - A copy remembers its document's file as the document last read or saved
//   it (size, modification time, device, inode, and a SHA-256 of its
//   contents, taken once per version while the file on disk is still that
//   version): originalChanged() tells whether someone changed the file since,
//   so that a recovered document does not overwrite their work unasked.
// - A recovered entry stays until forgetRecovered() (after it was opened and
//   copied into the running store, or when the user discards it), so
//   declining to open it keeps it for the next launch.
//
// Main thread only (saveInBackground() writes on a thread of its own); it
// knows nothing of windows.

#include "KLError.h"
#include "KLBackgroundWriter.h"
#include "KLPlatformDocument.h"
#include "KLPropertyList.h"

#include <QDateTime>
#include <QLockFile>
#include <QString>

#include <map>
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
    // The file as the document last read or saved it; nothing when the copy
    // does not say (an untitled document, or a copy made before this was
    // kept).
    std::optional<KLPlatformDocument::FileStamp> originalStamp;
    QByteArray originalHash;  // SHA-256, empty when not taken
  };

  // Whether the entry's file differs from what the document last read or
  // saved: another version saved since (its contents differ), replaced or
  // removed. A copy that does not say counts as changed.
  static bool originalChanged(const Entry& entry);
  static QByteArray contentHash(const QString& path);

  // `root`: where every application's folder goes (made when missing).
  explicit KLAutosaveStore(const QString& root);
  ~KLAutosaveStore();
  KLAutosaveStore(const KLAutosaveStore&) = delete;
  KLAutosaveStore& operator=(const KLAutosaveStore&) = delete;

  // False, with `error`, when the copy could not be written (the previous
  // copy of the document, if any, stays).
  // With `pending`, the copy holds the typing not yet committed as well.
  bool save(const KLPlatformDocument& document, KLError* error, const KLPendingEdit* pending = nullptr);
  // The same copy, written by `writer` on its thread: the document's
  // contents are taken now (KLPlatformDocument::snapshotForWriting(); a
  // document without such a snapshot is written now, as save() does), the
  // description, the hash of its file and the copy are written there, and
  // `done` is told the outcome on this thread once the copy is whole. A copy
  // given up meanwhile (remove()) is not counted as kept. Returns whether
  // the write was started.
  using Done = std::function<void(bool written, const KLError& error)>;
  bool saveInBackground(const KLPlatformDocument& document, const KLPendingEdit* pending, Done done);
  // Writes started by saveInBackground() and not yet ended.
  bool isWriting() const;
  // Blocks until they have ended and their `done` has been told.
  void waitForWrites();
  // Deletes the document's copy, once a copy being written has ended.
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
  int idOf(const KLPlatformDocument& document) const;
  // The description of the copy; `needsHash` when the hash of the
  // document's file is still to be taken (and then put in).
  KLPropertyListDictionary description(const KLPlatformDocument& document, bool& needsHash) const;

  std::unique_ptr<KLBackgroundWriter> writer_;

  QString root_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  std::vector<const KLPlatformDocument*> saved_;
  std::vector<std::pair<const KLPlatformDocument*, int>> ids_;
  // The hash of each document's file, with the stamp it was taken for.
  std::map<const KLPlatformDocument*, std::pair<KLPlatformDocument::FileStamp, QByteArray>> hashes_;
  int nextId_ = 1;
};
