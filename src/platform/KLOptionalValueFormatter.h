#pragma once

// KLOptionalValueFormatter: another formatter, for a field that may be left
// empty. Empty text (or white space only) reads as "no value" and no value
// prints as empty text; everything else is the other formatter's, typing aid
// included. A scene not yet assembled has no assembled time: clearing the
// cell says so.

#include "KLFormatter.h"

class KLOptionalValueFormatter : public KLFormatter {
 public:
  explicit KLOptionalValueFormatter(const KLFormatter& formatter) : formatter_(formatter) {}

  std::optional<QString> stringForObjectValue(const QVariant& value) const override;
  KLFormatterParse getObjectValue(const QString& text) const override;
  KLPartialString isPartialStringValid(const QString& proposed, KLTextRange proposedSelection, const QString& original,
                                       KLTextRange originalSelection) const override;

 private:
  const KLFormatter& formatter_;
};
