/*
 * Prepares the list of kinds to choose from and turns the chosen kind and search text into one
 * predicate over note fields.
 */
#include "KLEditorNotesFilter.h"

#include "KLEditorNote.h"

#include <algorithm>

QStringList KLEditorNotesFilter::kindsToOffer(const QVariantList& distinctTypes) {
  QStringList types;
  for (const QVariant& value : distinctTypes)
    if (value.isValid()) types.append(value.toString());
  // Stability keeps case variants in their given order: b, A, a, B becomes A, a, b, B.
  std::stable_sort(types.begin(), types.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  return types;
}

std::optional<KLPredicate> KLEditorNotesFilter::predicate(const std::optional<QString>& kind, const QString& search) {
  using K = KLEditorNote::Keys;
  QList<KLPredicate> conditions;
  if (!search.isEmpty()) {
    QList<KLPredicate> anyField;
    for (const QString& key : {K::elementType, K::elementName, K::title, K::sourceName}) {
      // The text is passed as an argument, so quotes or operators in it are matched literally and
      // not parsed.
      if (auto contains = KLPredicate::predicateWithFormat("%K contains[cd] %@", {key, search})) {
        anyField.append(*contains);
      }
    }
    conditions.append(KLPredicate::orPredicateWithSubpredicates(anyField));
  }
  // Tests whether a kind was given, so an empty one still restricts the notes.
  if (kind) conditions.append(KLPredicate::equals(K::elementType, *kind));
  if (conditions.isEmpty()) return std::nullopt;
  return KLPredicate::andPredicateWithSubpredicates(conditions);
}
