/*
 * Tracks whether a document is edited by comparing the undo manager's state id with a remembered
 * clean one, adding changes counted by hand and imported contents. Signals from the undo manager
 * and the save methods lead to undoStateChanged(), which announces "documentEdited" when the
 * answer flips. A save runs either through saveToFile() alone, or through stateForSaving(), a
 * write elsewhere, then saved(). The file path is set before the stamp is taken, because
 * noteFileOnDisk() examines whatever fileURL_ names.
 */
#include "KLPlatformDocument.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

KLPlatformDocument::KLPlatformDocument() : undoManager_(std::make_unique<KLUndoManager>()) {
  QObject::connect(undoManager_.get(), &KLUndoManager::cleared, undoManager_.get(), [this] { clearedHistory(); });
  QObject::connect(undoManager_.get(), &KLUndoManager::changed, undoManager_.get(), [this] { undoStateChanged(); });
}

KLPlatformDocument::~KLPlatformDocument() {
  // The undo steps may refer to the document's objects: drop them first.
  undoManager_->disconnect();
  // With the connections already gone, dropping the steps cannot call back into a document that is
  // being destroyed.
  undoManager_->removeAllActions();
}

const KLClassDescription& KLPlatformDocument::classDescription() const {
  static const KLClassDescription description =
      KLClassDescription()
          .property("fileURL", &KLPlatformDocument::fileURL, &KLPlatformDocument::setFileURL)
          .readOnly("displayName", &KLPlatformDocument::displayName, {"fileURL"})
          .readOnly("documentEdited", &KLPlatformDocument::isDocumentEdited);
  return description;
}

void KLPlatformDocument::setFileURL(const QString& path) {
  changeValueForKey(u"fileURL", [&] { fileURL_ = path; });
}

void KLPlatformDocument::setUntitledNumber(int number) {
  // The class description ties "displayName" only to "fileURL", so a new number has to be
  // announced by hand.
  willChangeValueForKey(u"displayName");
  untitledNumber_ = number;
  didChangeValueForKey(u"displayName");
}

QString KLPlatformDocument::displayName() const {
  if (!fileURL_.isEmpty()) return QFileInfo(fileURL_).fileName();
  if (!untitledName_.isEmpty()) return untitledName_;
  if (untitledNumber_ <= 1) return QObject::tr("Untitled");
  return QObject::tr("Untitled %1").arg(untitledNumber_);
}

bool KLPlatformDocument::isDocumentEdited() const {
  // Any nonzero count means edited, in either direction: a single Undone gives -1.
  if (readOtherContents_ || manualChanges_ != 0 || !cleanState_) return true;
  return *cleanState_ != undoManager_->stateId() || undoManager_->hasUnclosedSteps();
}

void KLPlatformDocument::updateChangeCount(KLChangeCount change) {
  switch (change) {
    case KLChangeCount::Done:
    case KLChangeCount::Redone:
      ++manualChanges_;
      break;
    case KLChangeCount::Undone:
      --manualChanges_;
      break;
    case KLChangeCount::Cleared:
      // Closing the group first puts this event's changes into the clean state; left open, they
      // would make hasUnclosedSteps() report an edit straight away.
      undoManager_->endEventGroup();
      cleanState_ = undoManager_->stateId();
      manualChanges_ = 0;
      readOtherContents_ = false;
      break;
    case KLChangeCount::ReadOtherContents:
      readOtherContents_ = true;
      break;
  }
  undoStateChanged();
}

void KLPlatformDocument::undoStateChanged() {
  const bool edited = isDocumentEdited();
  if (edited == editedShown_) return;
  changeValueForKey(u"documentEdited", [&] { editedShown_ = edited; });
}

// Relies on editedShown_, the answer from before the clearing, since the old clean id says nothing
// about the new history.
void KLPlatformDocument::clearedHistory() {
  // The clean point is gone with the history: an edited document stays
  // edited, a clean one is clean with its new, empty history.
  if (editedShown_) {
    cleanState_.reset();
  } else {
    cleanState_ = undoManager_->stateId();
  }
}

bool KLPlatformDocument::saveToFile(const QString& path, KLError* error, KLAtomicFile::Mode mode) {
  saveMode_ = mode;
  const bool written = writeToFile(path, fileType_, error);
  // Reset whether or not the write succeeded, so a later direct writeToFile() does not inherit
  // CreateNew.
  saveMode_ = KLAtomicFile::Mode::Replace;
  if (!written) return false;
  setFileURL(path);
  noteFileOnDisk();
  updateChangeCount(KLChangeCount::Cleared);
  return true;
}

KLPlatformDocument::SavedState KLPlatformDocument::stateForSaving() {
  undoManager_->endEventGroup();
  return {undoManager_->stateId(), manualChanges_};
}

void KLPlatformDocument::saved(const QString& path, const SavedState& state) {
  setFileURL(path);
  noteFileOnDisk();
  cleanState_ = state.undoState;
  // Subtracts instead of zeroing: with 3 changes counted at stateForSaving() and 5 now, 2 remain
  // and the document stays edited.
  manualChanges_ -= state.manualChanges;
  readOtherContents_ = false;
  undoStateChanged();
}

KLPlatformDocument::FileStamp KLPlatformDocument::stampOf(const QString& path) {
  FileStamp stamp;
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<qint64>(info.st_size);
  // Seconds and nanoseconds become one number, 2 s and 5 ns giving 2000000005, so writes within
  // the same second can differ.
  stamp.modified = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.device = static_cast<quint64>(info.st_dev);
  stamp.inode = static_cast<quint64>(info.st_ino);
  return stamp;
}

void KLPlatformDocument::noteFileOnDisk() {
  if (fileURL_.isEmpty()) {
    fileStamp_.reset();
    return;
  }
  fileStamp_ = stampOf(fileURL_);
}

bool KLPlatformDocument::fileChangedOnDisk() const {
  if (fileURL_.isEmpty() || !fileStamp_) return false;
  return !(stampOf(fileURL_) == *fileStamp_);
}

bool KLPlatformDocument::revertToSaved(KLError* error) {
  if (fileURL_.isEmpty()) {
    if (error) *error = KLError{QStringLiteral("KLDocumentErrorDomain"), 1, QObject::tr("The document has never been saved."), {}};
    return false;
  }
  if (!readFromFile(fileURL_, fileType_, error)) return false;
  noteFileOnDisk();
  undoManager_->removeAllActions();
  // Clearing the history of an edited document removes its clean point, so a new one is set
  // afterwards.
  updateChangeCount(KLChangeCount::Cleared);
  return true;
}
