/*
 * Builds conditions as trees of shared, constant nodes and tests observable objects against them.
 * The factory functions make the nodes, with predicateWithFormat() parsing a format string and
 * then calling contains() or equals(). Searched text is folded once when its node is made, and
 * evaluate() folds the object's text with the same flags, so both sides compare alike. The
 * remaining methods walk the same tree to compare predicates, collect key paths or describe the
 * condition.
 */
#include "KLPredicate.h"

#include <QRegularExpression>

// One struct serves every kind: Contains and Equals use keyPath and value, while And and Or use
// only subpredicates. Code that reads a node must look at type first.
struct KLPredicate::Node {
  enum class Type { Contains, Equals, And, Or };
  Type type;
  QString keyPath;
  QVariant value;
  QString folded;  // contains: the searched text, folded once
  bool caseInsensitive = false;
  bool diacriticInsensitive = false;
  QList<KLPredicate> subpredicates;
};

// With both flags, "Café" is decomposed so that its é becomes e plus a combining accent, the
// accent is dropped, and case folding gives "cafe". The length can change, so positions in the
// result do not map back to the original text.
QString KLPredicate::foldedForSearch(QStringView text, bool caseInsensitive, bool diacriticInsensitive) {
  QString result = text.toString();
  if (diacriticInsensitive) {
    const QString decomposed = result.normalized(QString::NormalizationForm_D);
    result.clear();
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
      const auto category = c.category();
      if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
          category == QChar::Mark_Enclosing)
        continue;
      result.append(c);
    }
  }
  if (caseInsensitive) result = result.toCaseFolded();
  return result;
}

KLPredicate KLPredicate::contains(const QString& keyPath, const QString& text, bool caseInsensitive,
                                  bool diacriticInsensitive) {
  auto node = std::make_shared<Node>();
  node->type = Node::Type::Contains;
  node->keyPath = keyPath;
  node->value = text;
  node->caseInsensitive = caseInsensitive;
  node->diacriticInsensitive = diacriticInsensitive;
  // The original text stays in value for comparison and display; only matching uses the folded
  // form.
  node->folded = foldedForSearch(text, caseInsensitive, diacriticInsensitive);
  return KLPredicate(std::move(node));
}

KLPredicate KLPredicate::equals(const QString& keyPath, const QVariant& value) {
  auto node = std::make_shared<Node>();
  node->type = Node::Type::Equals;
  node->keyPath = keyPath;
  node->value = value;
  return KLPredicate(std::move(node));
}

KLPredicate KLPredicate::andPredicateWithSubpredicates(const QList<KLPredicate>& predicates) {
  auto node = std::make_shared<Node>();
  node->type = Node::Type::And;
  node->subpredicates = predicates;
  return KLPredicate(std::move(node));
}

KLPredicate KLPredicate::orPredicateWithSubpredicates(const QList<KLPredicate>& predicates) {
  auto node = std::make_shared<Node>();
  node->type = Node::Type::Or;
  node->subpredicates = predicates;
  return KLPredicate(std::move(node));
}

std::optional<KLPredicate> KLPredicate::predicateWithFormat(const QString& format, const QVariantList& arguments) {
  // The anchors make the whole format match, so a compound such as "a = %@ AND b = %@" is refused.
  // Group 1 is the key, group 2 the operator and group 3 the optional flags.
  static const QRegularExpression pattern(
      QStringLiteral(R"(^\s*(%K|[A-Za-z_][A-Za-z0-9_.]*)\s+(contains(?:\[(c|d|cd|dc)\])?|==?)\s+%@\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(format);
  if (!match.hasMatch()) return std::nullopt;
  // Counts the arguments used: "%K contains[cd] %@" with "name" and "shot" takes "name" as key
  // path, then "shot" as value. A key written in the format leaves only the value to take.
  qsizetype next = 0;
  QString keyPath = match.captured(1);
  if (keyPath == QLatin1String("%K")) {
    if (next >= arguments.size()) return std::nullopt;
    keyPath = arguments[next++].toString();
  }
  if (next >= arguments.size()) return std::nullopt;
  const QVariant value = arguments[next++];
  // Surplus arguments are refused just like missing ones.
  if (next != arguments.size()) return std::nullopt;
  const QString op = match.captured(2).toLower();
  if (op.startsWith(QLatin1String("contains"))) {
    const QString flags = match.captured(3).toLower();
    return contains(keyPath, value.toString(), flags.contains(QLatin1Char('c')), flags.contains(QLatin1Char('d')));
  }
  return equals(keyPath, value);
}

bool KLPredicate::evaluate(const KLObservable& object) const {
  const Node& node = *node_;
  switch (node.type) {
    case Node::Type::Contains: {
      if (node.caseInsensitive && node.diacriticInsensitive) {
        // The object's own copy is folded for both case and diacritics, so it is asked for only
        // when both flags are set. A null answer falls through to folding the text here.
        if (const QString* folded = object.foldedTextForKey(node.keyPath)) return folded->contains(node.folded);
      }
      const QVariant value = object.valueForKeyPath(node.keyPath);
      // Checked before the conversion, because an absent value would become an empty string, and
      // that contains an empty search text.
      if (!value.isValid()) return false;
      const QString text = value.toString();
      if (!node.caseInsensitive && !node.diacriticInsensitive) return text.contains(node.folded);
      return foldedForSearch(text, node.caseInsensitive, node.diacriticInsensitive).contains(node.folded);
    }
    case Node::Type::Equals:
      return object.valueForKeyPath(node.keyPath) == node.value;
    case Node::Type::And:
      // Stops at the first failure. An And without subpredicates passes every object, whereas an
      // empty Or passes none.
      for (const KLPredicate& sub : node.subpredicates)
        if (!sub.evaluate(object)) return false;
      return true;
    case Node::Type::Or:
      for (const KLPredicate& sub : node.subpredicates)
        if (sub.evaluate(object)) return true;
      return false;
  }
  return false;
}

// A false answer means only that narrowing could not be shown, so a caller must then filter the
// full list again.
bool KLPredicate::narrows(const KLPredicate& wider) const {
  const Node& a = *node_;
  const Node& b = *wider.node_;
  if (a.type != b.type) return false;
  switch (a.type) {
    case Node::Type::Contains:
      // The longer text is the narrower one: "shot 1" contains "shot", so whatever matches the
      // first matches the second. The flags must agree for the folded texts to be comparable.
      return a.keyPath == b.keyPath && a.caseInsensitive == b.caseInsensitive &&
             a.diacriticInsensitive == b.diacriticInsensitive && a.folded.contains(b.folded);
    case Node::Type::Equals:
      return a.keyPath == b.keyPath && a.value == b.value;
    case Node::Type::And:
    case Node::Type::Or:
      if (a.subpredicates.size() != b.subpredicates.size()) return false;
      // Subpredicates are paired by position, so the same conditions in another order are not
      // recognised as narrowing.
      for (qsizetype i = 0; i < a.subpredicates.size(); ++i)
        if (!a.subpredicates[i].narrows(b.subpredicates[i])) return false;
      return true;
  }
  return false;
}

QStringList KLPredicate::keyPaths() const {
  const Node& node = *node_;
  if (node.type == Node::Type::Contains || node.type == Node::Type::Equals) return {node.keyPath};
  QStringList paths;
  for (const KLPredicate& sub : node.subpredicates)
    for (const QString& path : sub.keyPaths())
      if (!paths.contains(path)) paths.append(path);
  return paths;
}

bool operator==(const KLPredicate& a, const KLPredicate& b) {
  // Copies share their node and are equal without a walk. Below, folded is left out because it
  // follows from value and the flags.
  if (a.node_ == b.node_) return true;
  const KLPredicate::Node& x = *a.node_;
  const KLPredicate::Node& y = *b.node_;
  return x.type == y.type && x.keyPath == y.keyPath && x.value == y.value && x.caseInsensitive == y.caseInsensitive &&
         x.diacriticInsensitive == y.diacriticInsensitive && x.subpredicates == y.subpredicates;
}

QString KLPredicate::predicateFormat() const {
  const Node& node = *node_;
  switch (node.type) {
    case Node::Type::Contains: {
      QString flags;
      if (node.caseInsensitive) flags += QLatin1Char('c');
      if (node.diacriticInsensitive) flags += QLatin1Char('d');
      // The three texts are substituted in one pass, so a "%1" inside a key or value stays as it
      // is.
      return QStringLiteral("%1 CONTAINS%2 \"%3\"")
          .arg(node.keyPath, flags.isEmpty() ? QString() : QStringLiteral("[%1]").arg(flags), node.value.toString());
    }
    case Node::Type::Equals:
      return QStringLiteral("%1 == \"%2\"").arg(node.keyPath, node.value.toString());
    case Node::Type::And:
    case Node::Type::Or: {
      QStringList parts;
      // The parentheses keep nested groups distinct when the parts are joined.
      for (const KLPredicate& sub : node.subpredicates) parts.append(QStringLiteral("(%1)").arg(sub.predicateFormat()));
      return parts.join(node.type == Node::Type::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    }
  }
  return {};
}
