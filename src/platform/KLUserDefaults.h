#pragma once

// KLUserDefaults: the application's settings, persistent across runs.
//
// - Values are stored with QSettings under the organisation and application
//   name "Kinoloom". useTemporaryStorage() points the store at a private
//   temporary folder instead; the test executables call it first thing, so a
//   test never reads or writes a user's settings.
// - registerDefaults() adds fallback values that are never written: a key
//   that was never set reads as its registered default.
// - A stored value is read back with the type of the key's registered default
//   (or of a controller's initial value), since the store keeps text.
// - Each key is observable on this object (valueForKey / setValueForKey work
//   by setting name), and every set notifies, also of an equal value.
//
// Main thread only.

#include "KLObservable.h"

#include <QSettings>
#include <QVariantMap>

#include <memory>

class KLUserDefaults : public KLObservable {
 public:
  // The application's settings.
  static KLUserDefaults& standardUserDefaults();
  // Keeps the store of standardUserDefaults() in a temporary folder that is
  // removed when the process ends. Call before the first use.
  static void useTemporaryStorage();

  // A store at a given settings file (INI format).
  explicit KLUserDefaults(const QString& fileName);
  ~KLUserDefaults() override;

  void registerDefaults(const QVariantMap& defaults);
  QVariantMap registeredDefaults() const { return registered_; }

  // The stored value, else the registered default, else absent.
  QVariant objectForKey(QStringView key) const;
  // Whether a value is stored (registered defaults do not count).
  bool hasStoredValue(QStringView key) const;
  // Stores a value; an absent (invalid) value removes the key.
  void setObject(const QVariant& value, QStringView key);
  void removeObjectForKey(QStringView key) { setObject(QVariant(), key); }

  bool boolForKey(QStringView key) const { return objectForKey(key).toBool(); }
  qint64 integerForKey(QStringView key) const { return objectForKey(key).toLongLong(); }
  QString stringForKey(QStringView key) const;

  // Writes pending changes to the store.
  void synchronize();

  // Objects told (will/did) around every change, as if the key were theirs.
  void addMirror(KLObservable* mirror);
  void removeMirror(KLObservable* mirror);

  QVariant valueForKey(QStringView key) const override { return objectForKey(key); }
  void setValueForKey(const QVariant& value, QStringView key) override { setObject(value, key); }

  // Converts a stored value to the type of `reference` when it can.
  static QVariant typedLike(const QVariant& stored, const QVariant& reference);

 private:
  std::unique_ptr<QSettings> settings_;
  QVariantMap registered_;
  std::vector<KLObservable*> mirrors_;
};
