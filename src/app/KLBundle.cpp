#include "KLBundle.h"

#include "platform/KLLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString findResources() {
  const QString appDir = QCoreApplication::applicationDirPath();
  const QStringList candidates = {
      QDir(appDir).filePath("../share/kinoloom"),
      QStringLiteral(KINOLOOM_SOURCE_RESOURCES_DIR),
  };
  for (const QString& candidate : candidates) {
    if (QFileInfo(QDir(candidate).filePath("Localizable.json")).isFile()) return QDir(candidate).canonicalPath();
  }
  return QStringLiteral(KINOLOOM_SOURCE_RESOURCES_DIR);
}

}  // namespace

KLBundle::KLBundle(QVariantMap info, QString resourcesDirectory)
    : info_(std::move(info)), resources_(std::move(resourcesDirectory)) {}

KLBundle& KLBundle::mainBundle() {
  static KLBundle bundle(
      {
          {"CFBundleVersion", QString::number(KINOLOOM_BUILD_VERSION)},
          {"CFBundleShortVersionString", QStringLiteral(KINOLOOM_VERSION)},
          {"CFBundleHelpBookName", QStringLiteral("Kinoloom Help")},
      },
      findResources());
  return bundle;
}

QString KLBundle::pathForResource(const QString& name) const {
  const QString path = QDir(resources_).filePath(name);
  return QFileInfo::exists(path) ? path : QString();
}

QString KLBundle::localizedStringForKey(const QString& key) const {
  if (!stringsLoaded_) {
    stringsLoaded_ = true;
    QFile file(QDir(resources_).filePath("Localizable.json"));
    if (file.open(QIODevice::ReadOnly)) {
      QJsonParseError error;
      const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
      if (json.isObject()) {
        strings_ = json.object().toVariantMap();
      } else {
        KLLog(QStringLiteral("KLBundle localizedStringForKey: %1: %2").arg(file.fileName(), error.errorString()));
      }
    }
  }
  const QVariant value = strings_.value(key);
  return value.isValid() ? value.toString() : key;
}
