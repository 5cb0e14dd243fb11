#pragma once

// The formatter contract: how a text field or table cell turns a value into
// text and typed text back into a value.
//
// - stringForObjectValue: the text shown for a value, or nothing (an empty
//   cell) when the formatter does not print that kind of value.
// - getObjectValue: reads committed text. Success gives the value (which may
//   be a null QVariant: "no value"); failure gives a short error text that the
//   control shows while it keeps the edit open.
// - isPartialStringValid: the typing aid, asked after every keystroke or
//   deletion with the proposed text and insertion point and the text and
//   selection before the edit. It either accepts the proposal or replaces it
//   with another text and insertion point (nothing selected). To refuse an
//   edit, a formatter replaces the proposal with the original text. The
//   default accepts everything.
//
// Positions and lengths count UTF-16 code units, as QString and Qt's text
// widgets do. Formatters know nothing of widgets; the windows attach them.

#include "KLVariant.h"

#include <QString>
#include <QVariant>

#include <optional>

struct KLTextRange {
  qsizetype location = 0;
  qsizetype length = 0;
  friend bool operator==(const KLTextRange&, const KLTextRange&) = default;
};

struct KLFormatterParse {
  bool ok = false;
  QVariant value;  // on success; null means "no value"
  QString error;   // on failure

  static KLFormatterParse success(QVariant v) { return {true, std::move(v), {}}; }
  static KLFormatterParse failure(QString message) { return {false, {}, std::move(message)}; }
};

struct KLPartialString {
  bool accepted = true;
  QString text;               // the replacement, when not accepted
  qsizetype insertionPoint = 0;

  static KLPartialString accept() { return {}; }
  static KLPartialString replace(QString newText, qsizetype point) { return {false, std::move(newText), point}; }
  friend bool operator==(const KLPartialString&, const KLPartialString&) = default;
};

class KLFormatter {
 public:
  virtual ~KLFormatter() = default;

  virtual std::optional<QString> stringForObjectValue(const QVariant& value) const = 0;
  virtual KLFormatterParse getObjectValue(const QString& text) const = 0;
  virtual KLPartialString isPartialStringValid(const QString& proposed, KLTextRange proposedSelection,
                                               const QString& original, KLTextRange originalSelection) const;
};
