#pragma once

// KLUtf8Text: UTF-8 bytes as a QString, every character kept.
//
// QString::fromUtf8 drops a byte-order mark (U+FEFF) at the start of the
// bytes, taking it for the mark of a whole stream. Texts read from inside a
// file are not streams: a U+FEFF a user typed at the start of a text stays,
// as it does in every other place of the text and in binary property lists.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

inline QString KLUtf8Text(QByteArrayView bytes) {
  // Only texts that start with the mark need the slower decoder.
  if (bytes.size() < 3 || bytes[0] != '\xef' || bytes[1] != '\xbb' || bytes[2] != '\xbf') return QString::fromUtf8(bytes);
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(bytes);
}
