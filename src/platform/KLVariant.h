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
