#pragma once

// KLPropertyListReader: typed reading of one dictionary of a document file,
// refusing values of another type than expected.
//
// Each reader names where its dictionary is ("note 3", or nothing for the
// root) so that an error says which key of which entry is wrong:
// "\"description\" of note 3 is a number, not a string". The first error is
// kept in the shared error text; after an error, reads give nothing.

#include "platform/KLPropertyList.h"

#include <optional>

class KLPropertyListReader {
 public:
  KLPropertyListReader(const KLPropertyListDictionary& dictionary, QString where, QString* error)
      : dictionary_(dictionary), where_(std::move(where)), error_(error) {}
  // An entry of a list: "ENTRY NUMBER" in messages (made only for a message).
  KLPropertyListReader(const KLPropertyListDictionary& dictionary, QString entry, qsizetype number, QString* error)
      : dictionary_(dictionary), where_(std::move(entry)), number_(number), error_(error) {}

  bool contains(const QString& key) const { return dictionary_.contains(key); }
  // Nothing when the key is missing or on error.
  std::optional<QString> string(const QString& key);
  std::optional<qint64> integer(const QString& key, qint64 minimum, qint64 maximum);
  std::optional<QVariantList> array(const QString& key);
  // The dictionary under `key`, kept by the dictionary read; null when
  // missing or on error.
  const KLPropertyListDictionary* dictionary(const QString& key);
  // An element of the list under the root's `listKey` as a dictionary, or
  // nothing with `error` set: "note 2 in \"EditorNotes\" is a string, not a
  // dictionary" (entries counted from 1).
  static const KLPropertyListDictionary* elementAsDictionary(const QVariant& element, qsizetype index,
                                                             const QString& listKey, const QString& entryName,
                                                             QString* error);
  bool failed() const { return !error_->isEmpty(); }

 private:
  void fail(const QString& key, const QString& problem);
  QString place(const QString& key) const;

  const KLPropertyListDictionary& dictionary_;
  QString where_;
  qsizetype number_ = -1;
  QString* error_;
};
