#pragma once

// KLSceneTiming: one row of a scene-timings document: a scene, or several
// named "12/13/14", with its shoot day, script length in eighths of a page
// and estimated, actual and assembled running times in whole seconds.
//
// Every field may be unset (null QString, or nothing for numbers). sceneCount
// is kept with the row but not in the file: reading a file derives it from
// the name (sceneCountForName). assembledOverActualSecs is assembledSecs minus
// actualSecs (an unset actual time counts 0), unset while assembledSecs is
// unset; its observers hear every change of either time.

#include "platform/KLObservable.h"
#include "platform/KLSortDescriptor.h"

#include <memory>
#include <optional>

class KLSceneTiming : public KLObservable {
 public:
  using Number = std::optional<int>;

  struct Keys {
    static inline const QString sceneName = QStringLiteral("sceneName");
    static inline const QString shootingDay = QStringLiteral("shootingDay");
    static inline const QString notes = QStringLiteral("notes");
    static inline const QString sceneCount = QStringLiteral("sceneCount");
    static inline const QString eighths = QStringLiteral("eighths");
    static inline const QString estimatedSecs = QStringLiteral("estimatedSecs");
    static inline const QString actualSecs = QStringLiteral("actualSecs");
    static inline const QString assembledSecs = QStringLiteral("assembledSecs");
    static inline const QString assembledOverActualSecs = QStringLiteral("assembledOverActualSecs");
  };

  const KLClassDescription& classDescription() const override;
  // The stored fields a user edits (what change tracking follows).
  static const QStringList& editableKeys();
  // How a list of scenes sorts by one key: names and days with the numbers
  // inside them compared by value (scene 2 before scene 10, 10A after 10),
  // unset texts first; counts, pages and times by value, unset first.
  static KLSortDescriptor sortDescriptorForKey(const QString& key, bool ascending = true);

  QString sceneName() const { return sceneName_; }
  void setSceneName(const QString& text);
  QString shootingDay() const { return shootingDay_; }
  void setShootingDay(const QString& text);
  QString notes() const { return notes_; }
  void setNotes(const QString& text);

  Number sceneCount() const { return sceneCount_; }
  void setSceneCount(const Number& value);
  Number eighths() const { return eighths_; }
  void setEighths(const Number& value);
  Number estimatedSecs() const { return estimated_; }
  void setEstimatedSecs(const Number& value);
  Number actualSecs() const { return actual_; }
  void setActualSecs(const Number& value);
  Number assembledSecs() const { return assembled_; }
  void setAssembledSecs(const Number& value);

  // In 64 bits: the difference of two 32-bit times may not fit 32.
  std::optional<qint64> assembledOverActualSecs() const;

  // How many scenes a name covers: its parts between "/", empty parts not
  // counted ("12" is 1, "12/13/14" is 3, "/12//13/" is 2, "" is 0).
  static int sceneCountForName(const QString& name);

 private:
  QString sceneName_, shootingDay_, notes_;
  Number sceneCount_, eighths_, estimated_, actual_, assembled_;
};

using KLSceneTimingPtr = std::shared_ptr<KLSceneTiming>;
using KLSceneTimingList = QList<KLSceneTimingPtr>;
