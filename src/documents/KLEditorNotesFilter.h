#pragma once

// KLEditorNotesFilter: which notes a notes window shows.
//
// - kindsToOffer(types): the element types to offer in the Kind popup after
//   "All": the distinct types given, sorted without regard to case; types
//   that differ only in case stay next to each other, in the order given.
// - predicate(kind, search): a note passes when its element type is `kind`
//   (no kind: any type) and, with a search text, when its element type,
//   name, description or source name contains the text, ignoring case and
//   accents. Nothing when there is neither kind nor search text (every note
//   shows).

#include "platform/KLPredicate.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

struct KLEditorNotesFilter {
  static QStringList kindsToOffer(const QVariantList& distinctTypes);
  static std::optional<KLPredicate> predicate(const std::optional<QString>& kind, const QString& search);
};
