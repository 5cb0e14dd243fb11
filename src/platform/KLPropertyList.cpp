#include "KLPropertyList.h"

#include "KLPropertyListBinaryReader.h"
#include "KLPropertyListWriter.h"
#include "KLPropertyListXmlReader.h"
#include "KLVariant.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

// Dictionary

qsizetype KLPropertyListDictionary::find(const QString& key) const {
  if (index_) return index_->value(key, -1);
  for (qsizetype i = 0; i < entries_.size(); ++i)
    if (entries_[i].first == key) return i;
  return -1;
}

QVariant KLPropertyListDictionary::value(const QString& key) const {
  const qsizetype at = find(key);
  return at < 0 ? QVariant() : entries_[at].second;
}

void KLPropertyListDictionary::insert(const QString& key, const QVariant& value) {
  const qsizetype at = find(key);
  if (at >= 0) {
    entries_[at].second = value;
    return;
  }
  entries_.append({key, value});
  if (index_) {
    if (index_.use_count() > 1) index_ = std::make_shared<QHash<QString, qsizetype>>(*index_);
    index_->insert(key, entries_.size() - 1);
  } else if (entries_.size() > kIndexedSize) {
    index_ = std::make_shared<QHash<QString, qsizetype>>();
    for (qsizetype i = 0; i < entries_.size(); ++i) index_->insert(entries_[i].first, i);
  }
}

void KLPropertyListDictionary::remove(const QString& key) {
  const qsizetype at = find(key);
  if (at < 0) return;
  entries_.removeAt(at);
  if (index_) {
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
    message = QStringLiteral("the file is larger than %1 MB").arg(kMaxFileSize >> 20);
  } else if (data.startsWith("bplist00")) {
    result = KLPropertyListBinaryReader::read(data, &message, streamed);
  } else if (std::all_of(data.begin(), data.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; })) {
    message = QStringLiteral("the file is empty");
  } else {
    result = KLPropertyListXmlReader::read(data, &message, streamed);
  }
  if (!result && error) *error = message;
  return result;
}

bool KLPropertyList::isRegularFile(const QFile& file) {
  struct stat info {};
  return file.handle() >= 0 && ::fstat(file.handle(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<KLPropertyListDictionary> KLPropertyList::readFile(const QString& path, QString* error,
                                                                  const StreamedList* streamed) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  if (!isRegularFile(file)) {
    if (error) *error = QStringLiteral("it is not a regular file");
    return std::nullopt;
  }
  if (file.size() > kMaxFileSize) {
    if (error) *error = QStringLiteral("the file is larger than %1 MB").arg(kMaxFileSize >> 20);
    return std::nullopt;
  }
  // Read in place when the file can be mapped; the data is not kept.
  if (file.size() > 0) {
    if (uchar* mapped = file.map(0, file.size())) {
      const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), static_cast<qsizetype>(file.size()));
      auto result = readData(view, error, streamed);
      file.unmap(mapped);
      return result;
    }
  }
  return readData(file.readAll(), error, streamed);
}

std::optional<QByteArray> KLPropertyList::xmlData(const KLPropertyListDictionary& root, QString* error) {
  return KLPropertyListWriter::xmlData(root, error);
}

bool KLPropertyList::writeFile(const KLPropertyListDictionary& root, const QString& path, QString* error,
                               KLAtomicFile::Mode mode) {
  return KLPropertyListWriter::writeFile(root, path, error, mode);
}
