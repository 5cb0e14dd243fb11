/*
 * Keeps ordered dictionaries and directs property-list files to the reader or writer that suits
 * them. readFile() opens the file, checks its size and looks at its first bytes: XML is parsed
 * straight from the open file, while binary or blank-looking input is loaded whole and passed to
 * readData(). readData() makes the same choice for bytes in memory. Both give the caller an error
 * text only when there is no result.
 */
#include "KLPropertyList.h"

#include "KLPropertyListBinaryReader.h"
#include "KLPropertyListWriter.h"
#include "KLPropertyListXmlReader.h"
#include "KLVariant.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Dictionary

qsizetype KLPropertyListDictionary::indexOf(const QString& key) const {
  // Once an index exists it alone answers, so each change to entries_ must keep its positions
  // right.
  if (index_) return index_->value(key, -1);
  for (qsizetype i = 0; i < entries_.size(); ++i)
    if (entries_[i].first == key) return i;
  return -1;
}

QVariant KLPropertyListDictionary::value(const QString& key) const {
  const qsizetype at = indexOf(key);
  return at < 0 ? QVariant() : entries_[at].second;
}

void KLPropertyListDictionary::insert(const QString& key, const QVariant& value) {
  const qsizetype at = indexOf(key);
  if (at >= 0) {
    entries_[at].second = value;
    return;
  }
  entries_.append({key, value});
  if (index_) {
    // Copies of a dictionary share the index, so it is duplicated before the change; otherwise
    // another copy would find a key that its own entries lack.
    if (index_.use_count() > 1) index_ = std::make_shared<QHash<QString, qsizetype>>(*index_);
    index_->insert(key, entries_.size() - 1);
  } else if (entries_.size() > kIndexedSize) {
    // Reached when the 33rd entry has been appended. The new index covers all entries, and later
    // removals rebuild it rather than drop it.
    index_ = std::make_shared<QHash<QString, qsizetype>>();
    for (qsizetype i = 0; i < entries_.size(); ++i) index_->insert(entries_[i].first, i);
  }
}

void KLPropertyListDictionary::remove(const QString& key) {
  const qsizetype at = indexOf(key);
  if (at < 0) return;
  entries_.removeAt(at);
  if (index_) {
    // Every entry after the removed one moves down a place, so the positions are computed afresh.
    // A new object also leaves the index of other copies untouched.
    index_ = std::make_shared<QHash<QString, qsizetype>>();
    for (qsizetype i = 0; i < entries_.size(); ++i) index_->insert(entries_[i].first, i);
  }
}

QStringList KLPropertyListDictionary::keys() const {
  QStringList result;
  result.reserve(entries_.size());
  for (const Entry& entry : entries_) result.append(entry.first);
  return result;
}

QString KLPropertyList::kindOfValue(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<KLPropertyListDictionary>()) return QStringLiteral("a dictionary");
  if (value.metaType() == QMetaType::fromType<QVariantList>()) return QStringLiteral("an array");
  if (value.metaType() == QMetaType::fromType<QString>()) return QStringLiteral("a string");
  if (value.metaType() == QMetaType::fromType<QByteArray>()) return QStringLiteral("data");
  if (value.metaType() == QMetaType::fromType<QDateTime>()) return QStringLiteral("a date");
  if (value.metaType() == QMetaType::fromType<bool>()) return QStringLiteral("a boolean");
  switch (KLNumberKindOf(value)) {
    case KLNumberKind::Real: return QStringLiteral("a real number");
    case KLNumberKind::Integer: return QStringLiteral("an integer");
    case KLNumberKind::None: break;
  }
  return QStringLiteral("an unknown value");
}

std::optional<KLPropertyListDictionary> KLPropertyList::readData(const QByteArray& data, QString* error,
                                                                  const StreamedList* streamed) {
  QString message;
  std::optional<KLPropertyListDictionary> result;
  if (data.size() > kMaxFileSize) {
    // The shift by 20 turns bytes into megabytes, so the limit of 1 << 30 reads as 1024 MB.
    message = QStringLiteral("the file is larger than %1 MB").arg(kMaxFileSize >> 20);
  } else if (data.startsWith("bplist00")) {
    result = KLPropertyListBinaryReader::read(data, &message, streamed);
  } else if (std::all_of(data.begin(), data.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; })) {
    // The test also holds for no bytes at all, so a zero-length file gets this message too.
    message = QStringLiteral("the file is empty");
  } else {
    result = KLPropertyListXmlReader::read(data, &message, streamed);
  }
  if (!result && error) *error = message;
  return result;
}

// For a file of 1 MB, keptBytesAllowed() gives 64 MB plus 16 times 1 MB, and the message says
// "over 80 MB".
QString KLPropertyList::keptTooMuchMessage(qint64 allowed) {
  return QStringLiteral("the property list builds more than a document can hold (over %1 MB of values for a file of "
                        "this size: containers shared or repeated too many times)")
      .arg(allowed >> 20);
}

bool KLPropertyList::openRegularFile(QFile& file, QString* error) {
  const QByteArray name = QFile::encodeName(file.fileName());
  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    if (error) *error = QStringLiteral("it is not a regular file");
    return false;
  }
  // A regular file reads the same either way; reads block as usual from here.
  const int flags = ::fcntl(fd, F_GETFL);
  // Only the non-blocking bit is cleared; the other status flags are written back as they were
  // read.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // From here the QFile owns the descriptor and closes it; the failure paths close it themselves.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

std::optional<KLPropertyListDictionary> KLPropertyList::readFile(const QString& path, QString* error,
                                                                  const StreamedList* streamed) {
  QFile file(path);
  if (!openRegularFile(file, error)) return std::nullopt;
  if (file.size() > kMaxFileSize) {
    if (error) *error = QStringLiteral("the file is larger than %1 MB").arg(kMaxFileSize >> 20);
    return std::nullopt;
  }
  // XML is parsed as it is read, block by block; the binary format is read
  // whole (its offsets point anywhere in the file).
  const QByteArray start = file.peek(64);
  const bool blank = std::all_of(start.begin(), start.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
  // Sixty-four blanks may still be followed by XML, so a blank start is not refused here:
  // readData() judges the whole contents.
  if (start.startsWith("bplist00") || blank) return readData(file.readAll(), error, streamed);
  QString message;
  auto result = KLPropertyListXmlReader::read(file, &message, streamed);
  if (!result && error) *error = message;
  return result;
}

std::optional<QByteArray> KLPropertyList::xmlData(const KLPropertyListDictionary& root, QString* error) {
  return KLPropertyListWriter::xmlData(root, error);
}

bool KLPropertyList::writeFile(const KLPropertyListDictionary& root, const QString& path, QString* error,
                               KLAtomicFile::Mode mode) {
  // The writer takes the same dictionary type the readers return, so a list read from the binary
  // format can be written back, as XML.
  return KLPropertyListWriter::writeFile(root, path, error, mode);
}
