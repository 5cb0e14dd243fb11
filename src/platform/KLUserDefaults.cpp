/*
 * Keeps settings in an INI file through QSettings, with registered fallbacks laid beneath the
 * stored values. A read takes the stored value, converted to its fallback's type, or else the
 * fallback. A write or removal happens between change notices to this object's observers and to
 * the mirrors. The shared instance picks its file once, on first use, so temporary storage has to
 * be chosen before that.
 */
#include "KLUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// standardUserDefaults() reaches this static while building its own, so the folder is destroyed
// after the defaults, whose last sync() still finds it.
std::unique_ptr<QTemporaryDir>& temporaryFolder() {
  static std::unique_ptr<QTemporaryDir> folder;
  return folder;
}

QString standardFileName() {
  if (const auto& folder = temporaryFolder()) return folder->filePath(QStringLiteral("Kinoloom.conf"));
  const QString configRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(configRoot).filePath(QStringLiteral("Kinoloom/Kinoloom.conf"));
}

}  // namespace

KLUserDefaults& KLUserDefaults::standardUserDefaults() {
  static KLUserDefaults defaults(standardFileName());
  return defaults;
}

void KLUserDefaults::useTemporaryStorage() {
  if (!temporaryFolder()) temporaryFolder() = std::make_unique<QTemporaryDir>();
}

KLUserDefaults::KLUserDefaults(const QString& fileName)
    : settings_(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {}

KLUserDefaults::~KLUserDefaults() { settings_->sync(); }

void KLUserDefaults::registerDefaults(const QVariantMap& defaults) {
  for (auto it = defaults.begin(); it != defaults.end(); ++it) registered_.insert(it.key(), it.value());
}

QVariant KLUserDefaults::typedLike(const QVariant& stored, const QVariant& reference) {
  if (!stored.isValid() || !reference.isValid() || stored.metaType() == reference.metaType()) return stored;
  QVariant converted = stored;
  // A failed convert() spoils the variant it works on, hence the copy: with an integer reference
  // the text "24" reads as 24, while "abc" comes back unchanged.
  if (converted.convert(reference.metaType())) return converted;
  return stored;
}

QVariant KLUserDefaults::objectForKey(QStringView key) const {
  const QString name = key.toString();
  const QVariant fallback = registered_.value(name);
  if (!settings_->contains(name)) return fallback;
  return typedLike(settings_->value(name), fallback);
}

bool KLUserDefaults::hasStoredValue(QStringView key) const { return settings_->contains(key.toString()); }

QString KLUserDefaults::stringForKey(QStringView key) const {
  const QVariant value = objectForKey(key);
  return value.isValid() ? value.toString() : QString();
}

void KLUserDefaults::setObject(const QVariant& value, QStringView key) {
  const QString name = key.toString();
  // Mirrors are told in order here and in reverse below, so the notices nest: will A, will B, the
  // change, did B, did A.
  for (KLObservable* mirror : mirrors_) mirror->willChangeValueForKey(key);
  changeValueForKey(key, [&] {
    if (value.isValid()) {
      settings_->setValue(name, value);
    } else {
      settings_->remove(name);
    }
  });
  for (auto it = mirrors_.rbegin(); it != mirrors_.rend(); ++it) (*it)->didChangeValueForKey(key);
}

void KLUserDefaults::synchronize() { settings_->sync(); }

void KLUserDefaults::addMirror(KLObservable* mirror) { mirrors_.push_back(mirror); }

void KLUserDefaults::removeMirror(KLObservable* mirror) { std::erase(mirrors_, mirror); }
