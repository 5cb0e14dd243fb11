#include "KLAutosaveStore.h"

#include "KLPropertyList.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>

#include <cerrno>
#include <csignal>

#include <algorithm>

namespace {

const QString kLockName = QStringLiteral("running.lock");
const QString kInfoSuffix = QStringLiteral(".info");

}  // namespace

KLAutosaveStore::KLAutosaveStore(const QString& root) : root_(root) {
  QDir().mkpath(root_);
  folder_ = QDir(root_).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
  QDir().mkpath(folder_);
  lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(kLockName));
  lock_->setStaleLockTime(0);  // only a dead owner makes a lock stale
  lock_->tryLock(0);
}

KLAutosaveStore::~KLAutosaveStore() {
  if (writer_) writer_->waitForWrites();
  // A clean exit leaves nothing to recover: every document was saved or its
  // changes were given up by the user.
  for (const auto& [document, id] : ids_) {
    Q_UNUSED(document);
    QFile::remove(QDir(folder_).filePath(QString::number(id)));
    QFile::remove(QDir(folder_).filePath(QString::number(id) + kInfoSuffix));
  }
  lock_->unlock();
  QDir(folder_).removeRecursively();
}

QString KLAutosaveStore::pathFor(const KLPlatformDocument& document, const QString& suffix) const {
  for (const auto& [known, id] : ids_)
    if (known == &document) return QDir(folder_).filePath(QString::number(id) + suffix);
  return {};
}

bool KLAutosaveStore::hasCopy(const KLPlatformDocument& document) const {
  return std::find(saved_.begin(), saved_.end(), &document) != saved_.end();
}

int KLAutosaveStore::idOf(const KLPlatformDocument& document) const {
  for (const auto& [known, id] : ids_)
    if (known == &document) return id;
  return 0;
}

KLPropertyListDictionary KLAutosaveStore::description(const KLPlatformDocument& document, bool& needsHash) const {
  needsHash = false;
  KLPropertyListDictionary info;
  info.insert(QStringLiteral("OriginalPath"), document.fileURL());
  info.insert(QStringLiteral("DisplayName"), document.displayName());
  info.insert(QStringLiteral("DocumentType"), document.fileType());
  info.insert(QStringLiteral("Written"), QDateTime::currentDateTimeUtc());
  if (const auto& stamp = document.notedFileStamp(); stamp && !document.fileURL().isEmpty()) {
    info.insert(QStringLiteral("OriginalExists"), stamp->exists);
    info.insert(QStringLiteral("OriginalSize"), stamp->size);
    info.insert(QStringLiteral("OriginalModified"), stamp->modified);
    info.insert(QStringLiteral("OriginalDevice"), QString::number(stamp->device));
    info.insert(QStringLiteral("OriginalInode"), QString::number(stamp->inode));
    // Hashed once per version, and only while the file is still that version.
    const auto known = hashes_.find(&document);
    if (known != hashes_.end() && known->second.first == *stamp && !known->second.second.isEmpty()) {
      info.insert(QStringLiteral("OriginalHash"), QString::fromLatin1(known->second.second.toHex()));
    } else {
      needsHash = stamp->exists;
    }
  }
  return info;
}

namespace {

// The hash of the document's file when it is still the version `stamp`
// says, empty otherwise; put in the description when taken.
QByteArray hashIntoDescription(KLPropertyListDictionary& info, const QString& original,
                               const KLPlatformDocument::FileStamp& stamp) {
  const QByteArray hash =
      KLPlatformDocument::stampOf(original) == stamp ? KLAutosaveStore::contentHash(original) : QByteArray();
  if (!hash.isEmpty()) info.insert(QStringLiteral("OriginalHash"), QString::fromLatin1(hash.toHex()));
  return hash;
}

}  // namespace

bool KLAutosaveStore::save(const KLPlatformDocument& document, KLError* error, const KLPendingEdit* pending) {
  if (pathFor(document, {}).isEmpty()) ids_.emplace_back(&document, nextId_++);
  if (!QDir().mkpath(folder_)) {  // in case someone cleaned the data folder
    if (error) *error = KLError{QStringLiteral("KLAutosaveErrorDomain"), 2, folderProblem(), {}};
    return false;
  }
  // A lock that could not be taken at the start is taken once the folder
  // can be written.
  if (!isHeld()) lock_->tryLock(0);
  // The description first: a copy is never without one.
  bool needsHash = false;
  KLPropertyListDictionary info = description(document, needsHash);
  if (needsHash) hashes_[&document] = {*document.notedFileStamp(), hashIntoDescription(info, document.fileURL(), *document.notedFileStamp())};
  QString problem;
  if (!KLPropertyList::writeFile(info, pathFor(document, kInfoSuffix), &problem)) {
    if (error) *error = KLError{QStringLiteral("KLAutosaveErrorDomain"), 1, problem, {}};
    return false;
  }
  const bool written = pending ? document.writeToFileWithPendingEdit(pathFor(document, {}), document.fileType(), *pending, error)
                               : document.writeToFile(pathFor(document, {}), document.fileType(), error);
  if (!written) return false;
  if (!hasCopy(document)) saved_.push_back(&document);
  return true;
}

bool KLAutosaveStore::saveInBackground(const KLPlatformDocument& document, const KLPendingEdit* pending, Done done) {
  KLDocumentWrite contents = document.snapshotForWriting(pending);
  if (!contents) {
    KLError error;
    const bool written = save(document, &error, pending);
    if (done) done(written, error);
    return true;
  }
  if (pathFor(document, {}).isEmpty()) ids_.emplace_back(&document, nextId_++);
  if (!QDir().mkpath(folder_)) {
    if (done) done(false, KLError{QStringLiteral("KLAutosaveErrorDomain"), 2, folderProblem(), {}});
    return true;
  }
  if (!isHeld()) lock_->tryLock(0);
  bool needsHash = false;
  KLPropertyListDictionary info = description(document, needsHash);
  const int id = idOf(document);
  const QString infoPath = pathFor(document, kInfoSuffix);
  const QString contentsPath = pathFor(document, {});
  const QString original = document.fileURL();
  const KLPlatformDocument::FileStamp stamp = document.notedFileStamp().value_or(KLPlatformDocument::FileStamp{});
  // What the writing thread found, for this thread to keep.
  auto hash = std::make_shared<QByteArray>();
  KLDocumentWrite copy = [info, needsHash, original, stamp, infoPath, contents = std::move(contents), hash](
                             const QString& path, KLError* error) mutable {
    // The description first: a copy is never without one.
    if (needsHash) *hash = hashIntoDescription(info, original, stamp);
    QString problem;
    if (!KLPropertyList::writeFile(info, infoPath, &problem)) {
      if (error) *error = KLError{QStringLiteral("KLAutosaveErrorDomain"), 1, problem, {}};
      return false;
    }
    return contents(path, error);
  };
  if (!writer_) writer_ = std::make_unique<KLBackgroundWriter>();
  writer_->write(std::move(copy), contentsPath, [this, &document, id, needsHash, stamp, hash, done = std::move(done)](
                                                     bool written, const KLError& error) {
    // Given up meanwhile (saved, reverted or closed): nothing to count.
    if (idOf(document) == id) {
      if (needsHash) hashes_[&document] = {stamp, *hash};
      if (written && !hasCopy(document)) saved_.push_back(&document);
    }
    if (done) done(written, error);
  });
  return true;
}

bool KLAutosaveStore::isWriting() const { return writer_ && writer_->isBusy(); }

void KLAutosaveStore::waitForWrites() {
  if (writer_) writer_->waitForWrites();
}

// What keeps the store's folder from being made or written, as precisely as
// the file system says: the nearest folder that exists and cannot be written.
QString KLAutosaveStore::folderProblem() const {
  QFileInfo existing(folder_);
  while (!existing.exists() && existing.absolutePath() != existing.absoluteFilePath())
    existing = QFileInfo(existing.absolutePath());
  if (existing.exists() && !existing.isDir())
    return QStringLiteral("%1 is a file, not a folder").arg(QDir::toNativeSeparators(existing.absoluteFilePath()));
  if (existing.exists() && !existing.isWritable())
    return QStringLiteral("the folder %1 cannot be written").arg(QDir::toNativeSeparators(existing.absoluteFilePath()));
  return QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder_));
}

QString KLAutosaveStore::lockProblem() const {
  if (isHeld()) return {};
  switch (lock_ ? lock_->error() : QLockFile::UnknownError) {
    case QLockFile::PermissionError:
      return folderProblem();
    case QLockFile::LockFailedError:
      return QStringLiteral("another application holds %1").arg(QDir::toNativeSeparators(folder_));
    default:
      return QFileInfo(folder_).isDir() ? QStringLiteral("the lock in %1 could not be taken").arg(QDir::toNativeSeparators(folder_))
                                        : folderProblem();
  }
}

void KLAutosaveStore::remove(const KLPlatformDocument& document) {
  const QString contents = pathFor(document, {});
  if (contents.isEmpty()) return;
  // A copy being written would appear after its removal: it ends first.
  if (writer_) writer_->waitForWrites();
  QFile::remove(pathFor(document, kInfoSuffix));
  QFile::remove(contents);
  std::erase(saved_, &document);
  std::erase_if(ids_, [&](const auto& pair) { return pair.first == &document; });
  hashes_.erase(&document);
}

namespace {

// Whether the application that made `folder` is still running. Taking its
// lock says it is not. When the lock cannot be taken, its owner is looked
// up: taking over a dead owner's lock writes files, which a full disk or a
// read-only folder refuses, and a folder whose owner is gone is recoverable
// even then.
bool ownerIsRunning(const QString& folder) {
  QLockFile lock(QDir(folder).filePath(kLockName));
  lock.setStaleLockTime(0);
  if (lock.tryLock(0)) {
    lock.unlock();
    return false;
  }
  qint64 pid = 0;
  QString host, application;
  if (!lock.getLockInfo(&pid, &host, &application)) return false;  // no lock: nobody holds the folder
  if (!host.isEmpty() && host != QSysInfo::machineHostName()) return true;  // another machine's: it may be running
  if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM)) return false;
  // A process that has ended but is not yet reaped still answers: its state
  // says it is a zombie.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  const qsizetype name = line.lastIndexOf(')');
  return name < 0 || line.mid(name + 2, 1) != "Z";
}

}  // namespace

std::vector<KLAutosaveStore::Entry> KLAutosaveStore::recoverable() const {
  std::vector<Entry> entries;
  const QFileInfoList folders = QDir(root_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QFileInfo& folder : folders) {
    if (folder.absoluteFilePath() == QFileInfo(folder_).absoluteFilePath()) continue;
    if (ownerIsRunning(folder.absoluteFilePath())) continue;
    const QDir dir(folder.absoluteFilePath());
    // What a kill left half written goes: a copy without a description, a
    // description without a copy, the writer's temporary files.
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
      const QString name = file.fileName();
      if (name == kLockName) continue;
      const bool isInfo = name.endsWith(kInfoSuffix);
      const QString partner = isInfo ? name.chopped(kInfoSuffix.size()) : name + kInfoSuffix;
      if (name.startsWith(QLatin1Char('.')) || !QFileInfo(dir.filePath(partner)).isFile()) QFile::remove(file.absoluteFilePath());
    }
    for (const QFileInfo& infoFile : dir.entryInfoList({QStringLiteral("*") + kInfoSuffix}, QDir::Files)) {
      const QString contents = dir.filePath(infoFile.completeBaseName());
      if (!QFileInfo(contents).isFile()) continue;
      const auto info = KLPropertyList::readFile(infoFile.absoluteFilePath(), nullptr);
      if (!info) continue;
      Entry entry{folder.absoluteFilePath(), contents, info->value(QStringLiteral("OriginalPath")).toString(),
                  info->value(QStringLiteral("DisplayName")).toString(),
                  info->value(QStringLiteral("DocumentType")).toString(),
                  info->value(QStringLiteral("Written")).toDateTime(), std::nullopt, {}};
      if (info->contains(QStringLiteral("OriginalSize"))) {
        KLPlatformDocument::FileStamp stamp;
        stamp.exists = info->value(QStringLiteral("OriginalExists")).toBool();
        stamp.size = info->value(QStringLiteral("OriginalSize")).toLongLong();
        stamp.modified = info->value(QStringLiteral("OriginalModified")).toLongLong();
        stamp.device = info->value(QStringLiteral("OriginalDevice")).toString().toULongLong();
        stamp.inode = info->value(QStringLiteral("OriginalInode")).toString().toULongLong();
        entry.originalStamp = stamp;
        entry.originalHash = QByteArray::fromHex(info->value(QStringLiteral("OriginalHash")).toString().toLatin1());
      }
      entries.push_back(std::move(entry));
    }
    // A folder left with nothing to offer is cleaned up.
    const QStringList left = dir.entryList(QDir::Files | QDir::Hidden);
    if (left.isEmpty() || left == QStringList{kLockName}) {
      QDir(folder.absoluteFilePath()).removeRecursively();
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.written < b.written; });
  return entries;
}

QByteArray KLAutosaveStore::contentHash(const QString& path) {
  QFile file(path);
  if (!KLPropertyList::openRegularFile(file, nullptr)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return hash.result();
}

bool KLAutosaveStore::originalChanged(const Entry& entry) {
  if (entry.originalPath.isEmpty()) return false;
  if (!entry.originalStamp) return true;
  const KLPlatformDocument::FileStamp now = KLPlatformDocument::stampOf(entry.originalPath);
  if (now == *entry.originalStamp) return false;
  // Touched or copied back, but the same contents: not changed.
  return entry.originalHash.isEmpty() || !now.exists || contentHash(entry.originalPath) != entry.originalHash;
}

void KLAutosaveStore::forgetRecovered(const Entry& entry) {
  QFile::remove(entry.contentsPath + kInfoSuffix);
  QFile::remove(entry.contentsPath);
  const QDir dir(entry.folder);
  const QStringList left = dir.entryList(QDir::Files | QDir::Hidden);
  if (left.isEmpty() || left == QStringList{kLockName}) QDir(entry.folder).removeRecursively();
}
