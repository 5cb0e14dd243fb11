#pragma once

// KLPlatformDocument: the document framework's side of a document.
//
// - Identity: the file it was read from or saved to (empty while untitled),
//   its type name, and a display name: the file name, or "Untitled",
//   "Untitled 2", ... for a document that has no file (the number is given by
//   the document controller).
// - One undo manager per document.
// - Edited state: a document is edited unless it is at its clean point, the
//   state of its undo history when it was last opened, saved or reverted.
//   Undoing back to that point makes it clean again; new work after undoing
//   past it cannot reach it any more. updateChangeCount() adjusts the state by
//   hand: Done, Undone, Redone count changes made outside the undo history;
//   Cleared marks the clean point now; ReadOtherContents (3) marks contents
//   read from elsewhere (an import): edited until saved, with no file. If
//   the undo history is cleared while the document is edited, it stays
//   edited. The key "documentEdited" is observable, and so are "fileURL" and
//   "displayName".
// - Reading and writing: subclasses implement readFromFile and writeToFile,
//   returning false with a KLError. A read must leave the document as it was
//   when it fails. saveToFile() and revertToSaved() are the framework's
//   operations around them.
// - The file on disk: its size, modification time and identity are noted
//   when the document is read, saved or reverted (noteFileOnDisk());
//   fileChangedOnDisk() then tells whether another program has changed,
//   replaced or removed it since.
// - Windows are the application's: a document knows nothing of them. The
//   application shows a document's changes by observing it.

#include "KLAtomicFile.h"
#include "KLFileStamp.h"
#include "KLError.h"
#include "KLObservable.h"
#include "KLUndoManager.h"

#include <QStringList>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

// Typing not yet committed, read as the value it would give: the object
// (the document or one of its records), the key and the value. An autosave
// copy keeps it without ending the edit.
struct KLPendingEdit {
  const KLObservable* object = nullptr;
  QString key;
  QVariant value;
};

// A document's contents as they were when taken (snapshotForWriting()),
// written to `path` later, on any thread, while the document changes on;
// false with the file error on failure.
using KLDocumentWrite = std::function<bool(const QString& path, KLError* error)>;

enum class KLChangeCount { Done = 0, Undone = 1, Cleared = 2, ReadOtherContents = 3, Redone = 5 };

class KLPlatformDocument : public KLObservable {
 public:
  KLPlatformDocument();
  ~KLPlatformDocument() override;
  const KLClassDescription& classDescription() const override;

  QString fileURL() const { return fileURL_; }
  void setFileURL(const QString& path);
  QString fileType() const { return fileType_; }
  void setFileType(const QString& type) { fileType_ = type; }
  int untitledNumber() const { return untitledNumber_; }
  void setUntitledNumber(int number);
  QString displayName() const;
  // The name an untitled document shows in place of "Untitled N": a copy
  // opened from a file keeps the file's name, a recovered document the name
  // it had. Empty for the numbered name.
  void setUntitledName(const QString& name) { untitledName_ = name; }

  KLUndoManager& undoManager() const { return *undoManager_; }

  bool isDocumentEdited() const;
  void updateChangeCount(KLChangeCount change);

  virtual bool readFromFile(const QString& path, const QString& type, KLError* error) = 0;
  // What the last successful read could not take as it stood and how it was
  // read instead, one sentence each ("note 4: the program in \"1:2\" is not
  // a timecode; it is left empty"). The user is told of each.
  const QStringList& readWarnings() const { return readWarnings_; }
  virtual bool writeToFile(const QString& path, const QString& type, KLError* error) const = 0;
  // The document as it would be with `pending` committed, written without
  // changing it (an autosave copy while the user is typing). Without an own
  // way, the document as it is.
  virtual bool writeToFileWithPendingEdit(const QString& path, const QString& type, const KLPendingEdit& /*pending*/,
                                          KLError* error) const {
    return writeToFile(path, type, error);
  }

  // The document's contents now, with `pending` committed when given, as a
  // write that another thread can run: it holds copies of the values (texts
  // are shared, not copied), never the records, so taking it is cheap and
  // the document may change meanwhile. Empty when the document has no such
  // write: it is then written on the main thread.
  virtual KLDocumentWrite snapshotForWriting(const KLPendingEdit* /*pending*/) const { return {}; }

  // Writes the document to `path`; on success it becomes the document's file
  // and the clean point. CreateNew refuses an existing file, in the same step
  // as the write (writeToFile reads the mode from saveMode()).
  bool saveToFile(const QString& path, KLError* error, KLAtomicFile::Mode mode = KLAtomicFile::Mode::Replace);
  // A save in two halves, for a write on another thread: stateForSaving()
  // names the state being written (the edit of this event ends first), and
  // saved() makes `path` the document's file and that state the clean
  // point once the write has ended well. Changes made in between keep the
  // document edited; undoing them comes back to the saved state.
  struct SavedState {
    std::uint64_t undoState = 0;
    int manualChanges = 0;
  };
  SavedState stateForSaving();
  void saved(const QString& path, const SavedState& state);
  // Reads the document's file again; on success the undo history is cleared
  // and the document is clean. On failure nothing changes.
  bool revertToSaved(KLError* error);

  using FileStamp = KLFileStamp;
  static FileStamp stampOf(const QString& path);

  // Notes the file as it is on disk now; the controller calls it after a read.
  void noteFileOnDisk();
  // Notes the file as it was at another time (a recovered copy's file as it
  // was when the copy was made): a file changed since counts as changed.
  void noteFileStamp(const FileStamp& stamp) { fileStamp_ = stamp; }
  // The stamp noted, if any.
  const std::optional<FileStamp>& notedFileStamp() const { return fileStamp_; }
  // True when the document's file differs on disk from what was noted: changed,
  // replaced or removed by someone else. False for an untitled document.
  bool fileChangedOnDisk() const;


 protected:
  KLAtomicFile::Mode saveMode() const { return saveMode_; }
  void setReadWarnings(QStringList warnings) { readWarnings_ = std::move(warnings); }

 private:

  void undoStateChanged();
  void clearedHistory();

  QString fileURL_;
  QString fileType_;
  int untitledNumber_ = 0;
  QString untitledName_;
  std::unique_ptr<KLUndoManager> undoManager_;
  std::optional<std::uint64_t> cleanState_ = 0;  // nothing: no clean point reachable
  int manualChanges_ = 0;
  bool readOtherContents_ = false;
  KLAtomicFile::Mode saveMode_ = KLAtomicFile::Mode::Replace;
  std::optional<FileStamp> fileStamp_;
  QStringList readWarnings_;
  bool editedShown_ = false;  // the edited state last announced
};
