#include "KLFormatter.h"

#include <cmath>
#include <limits>

KLPartialString KLFormatter::isPartialStringValid(const QString&, KLTextRange, const QString&, KLTextRange) const {
  return KLPartialString::accept();
}

std::optional<std::int32_t> KLVariantToInt32(const QVariant& value) noexcept {
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
      const double real = value.toDouble();
      if (std::isnan(real)) return 0;
      if (real >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
      if (real <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
      return static_cast<std::int32_t>(std::trunc(real));
    }
    default:
      return std::nullopt;
  }
}
