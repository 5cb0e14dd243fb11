#pragma once

// KLBundle: what the application knows about itself: its info dictionary
// ("CFBundleVersion", "CFBundleShortVersionString", "CFBundleHelpBookName"),
// its resources folder (the user guide, the example files, the string table)
// and its localized strings.
//
// The main bundle takes the versions the build was made with and finds its
// resources next to the program once installed (../share/kinoloom), or in
// the source tree when run from a build folder. A string-table key without
// an entry gives the key itself.

#include <QString>
#include <QVariantMap>

class KLBundle {
 public:
  KLBundle(QVariantMap info, QString resourcesDirectory);
  static KLBundle& mainBundle();

  QVariant objectForInfoDictionaryKey(const QString& key) const { return info_.value(key); }
  QString resourcesDirectory() const { return resources_; }
  // The path of a resource by name, or an empty string when it is missing.
  QString pathForResource(const QString& name) const;
  QString localizedStringForKey(const QString& key) const;

 private:
  QVariantMap info_;
  QString resources_;
  mutable QVariantMap strings_;
  mutable bool stringsLoaded_ = false;
};
