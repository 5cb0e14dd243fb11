#include "KLPropertyListBinaryReader.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// Reference date of binary property lists: 2001-01-01 00:00:00 UTC.
const QDateTime& referenceDate() {
  static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return date;
}

std::optional<QVariant> fromBinaryNode(plist_t node, int depth, QString* error) {
  if (depth > KLPropertyList::kMaxDepth) {
    *error = QStringLiteral("the values are nested more than %1 levels deep").arg(KLPropertyList::kMaxDepth);
    return std::nullopt;
  }
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return QVariant(value != 0);
    }
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return QVariant(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return QVariant(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      char* value = nullptr;
      plist_get_string_val(node, &value);
      const QString text = value ? QString::fromUtf8(value) : QString(QLatin1String(""));
      std::free(value);
      return QVariant(text);
    }
    case PLIST_DATA: {
      char* value = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &value, &length);
      const QByteArray bytes(value, static_cast<qsizetype>(length));
      std::free(value);
      return QVariant(bytes);
    }
    case PLIST_DATE: {
      int32_t seconds = 0, microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      return QVariant(referenceDate().addSecs(seconds));
    }
    case PLIST_ARRAY: {
      QVariantList list;
      const uint32_t size = plist_array_get_size(node);
      for (uint32_t i = 0; i < size; ++i) {
        auto item = fromBinaryNode(plist_array_get_item(node, i), depth + 1, error);
        if (!item) return std::nullopt;
        list.append(std::move(*item));
      }
      return QVariant(list);
    }
    case PLIST_DICT: {
      KLPropertyListDictionary dictionary;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        if (!value) {
          std::free(key);
          break;
        }
        const QString name = QString::fromUtf8(key);
        std::free(key);
        auto converted = fromBinaryNode(value, depth + 1, error);
        if (!converted) {
          std::free(iter);
          return std::nullopt;
        }
        dictionary.insert(name, *converted);
      }
      std::free(iter);
      return QVariant::fromValue(dictionary);
    }
    default:
      *error = QStringLiteral("a value of a kind property lists of documents do not hold (UID or unknown)");
      return std::nullopt;
  }
}

}  // namespace

std::optional<KLPropertyListDictionary> KLPropertyListBinaryReader::read(const QByteArray& data, QString* error) {
  if (data.size() > std::numeric_limits<uint32_t>::max()) {
    *error = QStringLiteral("the file is too large");
    return std::nullopt;
  }
  plist_t root = nullptr;
  plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &root);
  if (!root) {
    *error = QStringLiteral("the binary property list is damaged");
    return std::nullopt;
  }
  std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
  if (plist_get_node_type(root) != PLIST_DICT) {
    QString ignored;
    const auto value = fromBinaryNode(root, 0, &ignored);
    *error = QStringLiteral("the root is %1, not a dictionary").arg(value ? KLPropertyList::kindOfValue(*value) : QStringLiteral("not a value"));
    return std::nullopt;
  }
  auto value = fromBinaryNode(root, 0, error);
  if (!value) return std::nullopt;
  return value->value<KLPropertyListDictionary>();
}
