#pragma once

// Developer diagnostics.
//
// Every diagnostic of the system goes through KLLog(): one line per message,
// written to Qt's message handler under the logging category "kinoloom" at
// warning level. Diagnostics are for developers; they are never shown to the
// user. Callers format the line themselves, starting with the class name
// ("KLTimecodeConverter convertToDisplayTC: ...").
//
// KLLogCapture lets a test (or a tool that wants the lines for itself) collect
// the lines logged while it lives, instead of letting them reach standard
// error. Captures nest: the innermost one gets the lines. Messages of other
// categories pass on to whatever handler was installed before. Logging and
// capturing are thread-safe.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(klLogCategory)

// Writes one diagnostic line. Line breaks inside the text are replaced by
// spaces so that one call is always one line. Never throws.
void KLLog(const QString& line) noexcept;

class KLLogCapture {
 public:
  KLLogCapture();
  ~KLLogCapture();
  KLLogCapture(const KLLogCapture&) = delete;
  KLLogCapture& operator=(const KLLogCapture&) = delete;

  // The lines captured so far, oldest first.
  QStringList lines() const;
  void clear();

 private:
  friend struct KLLogCaptureAccess;
  void append(const QString& line);
  QStringList captured_;
};
