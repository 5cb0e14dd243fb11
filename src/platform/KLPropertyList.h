#pragma once

// Property lists: the files of the documents.
//
// Reading takes a file whose root is a dictionary, in the XML property-list
// format (version 1.0) or the binary one ("bplist00"). Writing produces XML,
// UTF-8, and replaces a file only once the new one is complete and on disk.
//
// Values, as QVariant:
//   dictionary  KLPropertyListDictionary (keys keep their order)
//   array       QVariantList
//   string      QString (carriage returns are kept: written as "&#13;")
//   integer     qint64 (written from any integer type)
//   real        double
//   boolean     bool
//   data        QByteArray
//   date        QDateTime (UTC, whole seconds)
// A string holding a character XML cannot carry (control characters other
// than tab, line feed and carriage return; U+FFFE, U+FFFF; a lone surrogate)
// is refused on writing, with the key path of the value; so is any other type.
//
// Reading is safe on any input: no external entity or DTD is loaded, no
// network is used, entity declarations are refused, and nesting deeper than
// kMaxDepth or a file larger than kMaxFileSize is refused. Malformed,
// truncated or wrong-root input gives an error naming what is wrong and the
// line, never a partial result. A UTF-8 byte-order mark and UTF-16 files
// (with a byte-order mark) are read.

#include "KLAtomicFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// An ordered dictionary. Lookups scan the entries of a small dictionary and
// use an index past kIndexedSize entries, so any size stays fast.
class KLPropertyListDictionary {
 public:
  using Entry = std::pair<QString, QVariant>;

  bool contains(const QString& key) const { return indexOf(key) >= 0; }
  QVariant value(const QString& key) const;
  // The value of a key without a copy, or null.
  const QVariant* find(const QString& key) const {
    const qsizetype at = indexOf(key);
    return at < 0 ? nullptr : &entries_[at].second;
  }
  // Sets a key; a new key goes last, an existing one keeps its place.
  void insert(const QString& key, const QVariant& value);
  void remove(const QString& key);
  QStringList keys() const;
  const QList<Entry>& entries() const { return entries_; }
  qsizetype size() const { return entries_.size(); }
  bool isEmpty() const { return entries_.isEmpty(); }
  void reserve(qsizetype size) { entries_.reserve(size); }
  // Gives back the room reserved beyond the entries.
  void squeeze() { entries_.squeeze(); }

  friend bool operator==(const KLPropertyListDictionary& a, const KLPropertyListDictionary& b) {
    return a.entries_ == b.entries_;
  }

 private:
  static constexpr qsizetype kIndexedSize = 32;
  qsizetype indexOf(const QString& key) const;
  QList<Entry> entries_;
  std::shared_ptr<QHash<QString, qsizetype>> index_;  // shared between copies until one changes
};

Q_DECLARE_METATYPE(KLPropertyListDictionary)

// An element of a streamed list that is a dictionary of strings only, as the
// file spells it: keys and values are UTF-8 views, valid during the call.
class KLPropertyListTextRecord {
 public:
  struct Field {
    QByteArrayView key;
    QByteArrayView value;
  };
  // The value of a key (the last, if it is there twice), or nothing.
  std::optional<QByteArrayView> value(QByteArrayView key) const {
    for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
      if (it->key == key) return it->value;
    return std::nullopt;
  }
  const std::vector<Field>& fields() const { return fields_; }
  std::vector<Field>& fields() { return fields_; }

 private:
  std::vector<Field> fields_;
};

class KLPropertyList {
 public:
  static constexpr int kMaxDepth = 256;
  static constexpr qint64 kMaxFileSize = qint64{1} << 30;

  // What the readers let a file build and keep, estimated in bytes of
  // memory: a value held in an array, an entry of a dictionary (key and
  // value), the array or dictionary itself. A file may keep at most
  // keptBytesAllowed(its size): kKeptBytesBase plus kKeptBytesPerByte for
  // each of its bytes, and never more than kMaxKeptBytes. Documents keep
  // far less (their notes are streamed); a file that shares one container
  // many times, or nests empty ones by the million, is refused.
  static constexpr qint64 kKeptValueBytes = 32;
  static constexpr qint64 kKeptEntryBytes = 56;
  static constexpr qint64 kKeptContainerBytes = 64;
  static constexpr qint64 kKeptBytesBase = qint64{64} << 20;
  static constexpr qint64 kKeptBytesPerByte = 16;
  static constexpr qint64 kMaxKeptBytes = qint64{1} << 30;
  static constexpr qint64 keptBytesAllowed(qint64 fileSize) {
    const qint64 allowed = kKeptBytesBase + kKeptBytesPerByte * fileSize;
    return allowed < kMaxKeptBytes ? allowed : kMaxKeptBytes;
  }
  static QString keptTooMuchMessage(qint64 allowed);

  // The elements of an array under a key of the root, handed over one by one
  // as they are read instead of being kept in the result (the array is left
  // empty there): a large list costs one element's memory at a time. The
  // handler gives false and an error text to stop reading.
  // With `textRecord` set, an element that is a dictionary of strings only
  // goes there instead, without values made of its texts; readers that
  // cannot tell (the binary format), and other elements, use `element`.
  struct StreamedList {
    QString key;
    std::function<bool(const QVariant& element, qsizetype index, QString* error)> element;
    std::function<bool(const KLPropertyListTextRecord& record, qsizetype index, QString* error)> textRecord;
  };

  // The dictionary at the root, or nothing with `error` set ("line 12:
  // unexpected end of file", "the root is an array, not a dictionary").
  static std::optional<KLPropertyListDictionary> readFile(const QString& path, QString* error,
                                                          const StreamedList* streamed = nullptr);
  static std::optional<KLPropertyListDictionary> readData(const QByteArray& data, QString* error,
                                                          const StreamedList* streamed = nullptr);

  // Opens the file named by `file` for reading when it is a regular file
  // (devices, pipes and folders are not read: /dev/zero never ends);
  // false with the reason otherwise. The check is made on the opened
  // descriptor, which is opened without waiting, so that a FIFO (whose open
  // would wait for a writer) or a device is refused at once, and a name that
  // is swapped for something else between the check and the read cannot be.
  static bool openRegularFile(QFile& file, QString* error);

  // "a string", "an array", "an integer", ...: how errors name a value's kind.
  static QString kindOfValue(const QVariant& value);

  // The XML text of a dictionary, or nothing with `error` set.
  static std::optional<QByteArray> xmlData(const KLPropertyListDictionary& root, QString* error);
  // Writes the XML text to `path` atomically (KLAtomicFile); the old file
  // stays untouched on failure. CreateNew fails when `path` exists.
  static bool writeFile(const KLPropertyListDictionary& root, const QString& path, QString* error,
                        KLAtomicFile::Mode mode = KLAtomicFile::Mode::Replace);
};
