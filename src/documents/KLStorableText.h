#pragma once

// The rule for text a document keeps: only what its file can store. A
// document's file is XML, which cannot hold most control characters, so a
// note holding one could never be saved (nor autosaved). Text that comes in
// from elsewhere (an import, the clipboard) goes through storable() first:
// - a vertical tab or a form feed becomes a line break (writers use them
//   for the line breaks of a title);
// - every other control character but tab, line feed and carriage return,
//   the non-characters U+FFFE and U+FFFF, and a surrogate without its other
//   half are removed.

#include <QString>

namespace KLStorableText {

// `text` as a document keeps it; `changed` (when given) is set to whether
// anything was replaced or removed.
QString storable(const QString& text, bool* changed = nullptr);

}  // namespace KLStorableText
