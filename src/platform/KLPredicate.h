#pragma once

// KLPredicate: a condition on an observable object, for filtering lists.
//
// - contains: the text of the value at a key path contains the given text;
//   optionally ignoring case ("c": Unicode case folding) and diacritics ("d":
//   canonical decomposition with the combining marks dropped), so "cafe"
//   matches "Café". An absent value never matches.
// - equals: the value at a key path equals the given value exactly.
// - and / or of other predicates.
//
// predicateWithFormat() reads the formats the windows use: "%K contains[cd] %@"
// (the flags in brackets optional: [c], [d], [cd]) and "KEY = %@" / "%K == %@",
// taking %K and %@ from the arguments in order. Anything else is refused.
//
// A predicate is an immutable value, cheap to copy. keyPaths() lists what it
// reads, so that a list can re-evaluate an object when one of them changes.
//
// contains[cd] reads an object's own folded copy of the text when it keeps
// one (KLObservable::foldedTextForKey), and folds nothing then.
// narrows(wider): every object this predicate passes, `wider` passes too
// (the same conditions, each contains text holding the wider one's: "shot 1"
// narrows "shot"), so that a list can filter what it shows instead of all.

#include "KLObservable.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class KLPredicate {
 public:
  static KLPredicate contains(const QString& keyPath, const QString& text, bool caseInsensitive,
                              bool diacriticInsensitive);
  static KLPredicate equals(const QString& keyPath, const QVariant& value);
  static KLPredicate andPredicateWithSubpredicates(const QList<KLPredicate>& predicates);
  static KLPredicate orPredicateWithSubpredicates(const QList<KLPredicate>& predicates);
  static std::optional<KLPredicate> predicateWithFormat(const QString& format, const QVariantList& arguments);

  bool evaluate(const KLObservable& object) const;
  bool narrows(const KLPredicate& wider) const;
  QStringList keyPaths() const;
  QString predicateFormat() const;
  // Same structure, keys, values and options: they select the same objects.
  friend bool operator==(const KLPredicate& a, const KLPredicate& b);

  // Text folded the way contains[cd] compares it.
  static QString foldedForSearch(QStringView text, bool caseInsensitive, bool diacriticInsensitive);

 private:
  struct Node;
  explicit KLPredicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

