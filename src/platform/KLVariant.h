#pragma once

// What kind of number a QVariant holds, for code that treats any integer or
// any real alike (formatters, collection operators).

#include <QVariant>

#include <cstdint>
#include <optional>

enum class KLNumberKind { None, Integer, Real };

// Integer for the signed and unsigned integer types, Real for float and
// double, None for anything else (strings and booleans included).
KLNumberKind KLNumberKindOf(const QVariant& value) noexcept;

// Reads a number as a signed 32-bit integer: integers keep their low 32 bits,
// reals are truncated toward zero and clamped. Nothing for anything else.
std::optional<std::int32_t> KLVariantToInt32(const QVariant& value) noexcept;
// The same as a signed 64-bit integer: integers as they are (unsigned ones
// above the signed range clamped), reals truncated toward zero and clamped.
std::optional<std::int64_t> KLVariantToInt64(const QVariant& value) noexcept;
