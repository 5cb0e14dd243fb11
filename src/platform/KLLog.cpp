#include "KLLog.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <vector>

Q_LOGGING_CATEGORY(klLogCategory, "kinoloom")

namespace {

// Captures currently alive, innermost last, and the handler that was in place
// before the first of them was installed.
struct CaptureRegistry {
  QMutex mutex;
  std::vector<KLLogCapture*> stack;
  QtMessageHandler previous = nullptr;
};

CaptureRegistry& registry() {
  static CaptureRegistry instance;
  return instance;
}

}  // namespace

struct KLLogCaptureAccess {
  static void append(KLLogCapture* capture, const QString& line) { capture->append(line); }
};

namespace {

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  CaptureRegistry& reg = registry();
  QtMessageHandler forward = nullptr;
  {
    QMutexLocker lock(&reg.mutex);
    const bool ours = context.category && qstrcmp(context.category, klLogCategory().categoryName()) == 0;
    if (ours && !reg.stack.empty()) {
      KLLogCaptureAccess::append(reg.stack.back(), message);
      return;
    }
    forward = reg.previous;
  }
  if (forward) {
    forward(type, context, message);
  } else {
    // No handler was installed before: behave like Qt's default output.
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    fprintf(stderr, "%s\n", text.constData());
    fflush(stderr);
  }
}

}  // namespace

void KLLog(const QString& line) noexcept {
  try {
    QString oneLine = line;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    qCWarning(klLogCategory).noquote() << oneLine;
  } catch (...) {
    // A diagnostic that cannot be written is dropped; it must never take the
    // caller down with it.
  }
}

KLLogCapture::KLLogCapture() {
  CaptureRegistry& reg = registry();
  QMutexLocker lock(&reg.mutex);
  if (reg.stack.empty()) {
    reg.previous = qInstallMessageHandler(captureHandler);
  }
  reg.stack.push_back(this);
}

KLLogCapture::~KLLogCapture() {
  CaptureRegistry& reg = registry();
  QMutexLocker lock(&reg.mutex);
  reg.stack.erase(std::remove(reg.stack.begin(), reg.stack.end(), this), reg.stack.end());
  if (reg.stack.empty()) {
    qInstallMessageHandler(reg.previous);
    reg.previous = nullptr;
  }
}

QStringList KLLogCapture::lines() const {
  QMutexLocker lock(&registry().mutex);
  return captured_;
}

void KLLogCapture::clear() {
  QMutexLocker lock(&registry().mutex);
  captured_.clear();
}

void KLLogCapture::append(const QString& line) { captured_.append(line); }
