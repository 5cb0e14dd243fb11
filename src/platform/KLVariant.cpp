/*
 * Sorts a QVariant by the type it holds and, on that answer, converts numbers to signed 32-bit or
 * 64-bit integers. Both conversions test a real's range before casting, because casting an
 * out-of-range double to an integer is undefined in C++.
 */
#include "KLVariant.h"

#include <cmath>
#include <limits>

KLNumberKind KLNumberKindOf(const QVariant& value) noexcept {
  // Goes by the held type, not by what could be converted; an invalid variant falls to None.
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
      return KLNumberKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
      return KLNumberKind::Real;
    default:
      return KLNumberKind::None;
  }
}

std::optional<std::int32_t> KLVariantToInt32(const QVariant& value) noexcept {
  switch (KLNumberKindOf(value)) {
    case KLNumberKind::Integer:
      // Wraps instead of clamping: 4294967297 gives 1, and -1 passes through the unsigned types
      // and comes back as -1.
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.toULongLong()));
    case KLNumberKind::Real: {
      const double real = value.toDouble();
      // NaN fails both range comparisons below and would reach the cast, so it is caught first.
      if (std::isnan(real)) return 0;
      // 3e9 gives 2147483647, and -2.7 passes both limits and gives -2.
      if (real >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
      if (real <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
      return static_cast<std::int32_t>(std::trunc(real));
    }
    case KLNumberKind::None:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::int64_t> KLVariantToInt64(const QVariant& value) noexcept {
  switch (KLNumberKindOf(value)) {
    case KLNumberKind::Integer: {
      // Unsigned types are split off because a large value read as signed would turn negative:
      // 9223372036854775808 gives 9223372036854775807 instead.
      const bool isUnsigned = value.metaType() == QMetaType::fromType<qulonglong>() ||
                              value.metaType() == QMetaType::fromType<uint>() ||
                              value.metaType() == QMetaType::fromType<ulong>() ||
                              value.metaType() == QMetaType::fromType<ushort>() ||
                              value.metaType() == QMetaType::fromType<uchar>();
      if (isUnsigned) {
        const qulonglong wide = value.toULongLong();
        return wide > qulonglong(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                           : std::int64_t(wide);
      }
      return value.toLongLong();
    }
    case KLNumberKind::Real: {
      const double real = value.toDouble();
      if (std::isnan(real)) return 0;
      // A double cannot hold 9223372036854775807, so the literal rounds up to 2^63, the first
      // value too large for the cast. The >= therefore catches exactly what does not fit.
      if (real >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
      if (real <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(std::trunc(real));
    }
    case KLNumberKind::None:
      return std::nullopt;
  }
  return std::nullopt;
}
