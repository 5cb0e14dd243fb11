/*
 * Gives typed access to the values of a property-list dictionary. The readers look the key up,
 * compare the stored type without converting, and report a mismatch through fail(), which adds the
 * place of the key. The error text belongs to the caller and doubles as the failed state, so it
 * must exist and be empty before the first read.
 */
#include "KLPropertyListReader.h"

#include "platform/KLVariant.h"

QString KLPropertyListReader::place(const QString& key) const {
  // A number below 0 means the place is not a list entry, and `where_` then stands alone.
  const QString where = number_ >= 0 ? QStringLiteral("%1 %2").arg(where_).arg(number_) : where_;
  return where.isEmpty() ? QStringLiteral("\"%1\"").arg(key) : QStringLiteral("\"%1\" of %2").arg(key, where);
}

void KLPropertyListReader::fail(const QString& key, const QString& problem) {
  if (error_->isEmpty()) *error_ = QStringLiteral("%1 %2").arg(place(key), problem);
}

std::optional<QString> KLPropertyListReader::string(const QString& key) {
  if (failed()) return std::nullopt;
  const QVariant* found = dictionary_.find(key);
  if (!found) return std::nullopt;
  const QVariant& value = *found;
  if (value.metaType() != QMetaType::fromType<QString>()) {
    fail(key, QStringLiteral("is %1, not a string").arg(KLPropertyList::kindOfValue(value)));
    return std::nullopt;
  }
  // The cast relies on the exact type check above; without it the bytes of another type would be
  // read as a string.
  return *static_cast<const QString*>(value.constData());
}

std::optional<qint64> KLPropertyListReader::integer(const QString& key, qint64 minimum, qint64 maximum) {
  if (failed() || !dictionary_.contains(key)) return std::nullopt;
  const QVariant value = dictionary_.value(key);
  if (KLNumberKindOf(value) != KLNumberKind::Integer) {
    fail(key, QStringLiteral("is %1, not an integer").arg(KLPropertyList::kindOfValue(value)));
    return std::nullopt;
  }
  const qint64 number = value.toLongLong();
  // Both limits are allowed values. With the range of an int, 3000000000 is refused here, so
  // callers can narrow the result without loss.
  if (number < minimum || number > maximum) {
    fail(key, QStringLiteral("is %1, outside %2 to %3").arg(number).arg(minimum).arg(maximum));
    return std::nullopt;
  }
  return number;
}

const KLPropertyListDictionary* KLPropertyListReader::dictionary(const QString& key) {
  if (failed()) return nullptr;
  const QVariant* found = dictionary_.find(key);
  if (!found) return nullptr;
  if (found->metaType() != QMetaType::fromType<KLPropertyListDictionary>()) {
    fail(key, QStringLiteral("is %1, not a dictionary").arg(KLPropertyList::kindOfValue(*found)));
    return nullptr;
  }
  // Points into the dictionary being read, so it is good only while that dictionary lives
  // unchanged.
  return static_cast<const KLPropertyListDictionary*>(found->constData());
}

std::optional<QVariantList> KLPropertyListReader::array(const QString& key) {
  if (failed() || !dictionary_.contains(key)) return std::nullopt;
  const QVariant value = dictionary_.value(key);
  if (value.metaType() != QMetaType::fromType<QVariantList>()) {
    fail(key, QStringLiteral("is %1, not an array").arg(KLPropertyList::kindOfValue(value)));
    return std::nullopt;
  }
  // The elements are not checked here; elementAsDictionary does that one by one.
  return value.toList();
}

const KLPropertyListDictionary* KLPropertyListReader::elementAsDictionary(const QVariant& element, qsizetype index,
                                                                         const QString& listKey,
                                                                         const QString& entryName, QString* error) {
  if (element.metaType() == QMetaType::fromType<KLPropertyListDictionary>())
    return static_cast<const KLPropertyListDictionary*>(element.constData());
  *error = QStringLiteral("%1 %2 in \"%3\" is %4, not a dictionary").arg(entryName).arg(index + 1).arg(listKey, KLPropertyList::kindOfValue(element));
  return nullptr;
}
