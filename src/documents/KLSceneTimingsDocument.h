#pragma once

// KLSceneTimingsDocument: the scenes of a script with their shoot days, page
// counts and running times.
//
// A new document has no rows, the program name "" and no description.
//
// The file (".klscenes") is a property list with a dictionary root:
//   KinoloomAppVersion (written, not read), ProgramName, ProgramDescription
//   SceneTimings: array of scene dictionaries with SceneName, ShootingDay,
//     PagesInEighths, TimeEstimatedSecs, TimeActualSecs, TimeAssembledSecs,
//     Notes; each key only when its field is set (strings and integers).
// sceneCount is not written; reading derives it from the name. Reading is all
// or nothing, as for editor notes: a value of another type, or an integer
// outside the 32-bit range, refuses the file with an error naming key and row.
//
// The tab-delimited text has the columns "#", "Scene(s)", "Pages",
// "Est. Time", "Act. Time", "Asm. Time", "Difference", "Shoot Day", "Notes",
// of the rows the caller gives, in their order (a window its shown or
// selected scenes, the command line every scene in scenesOrder()), pages and
// times printed as a window prints them.
//
// editing() is the document's editing: undo and the gestures
// (KLSceneTimingsEditing), made when first asked for.

#include "KLDocument.h"
#include "KLReport.h"
#include "KLSceneTiming.h"
#include "platform/KLPropertyList.h"

#include <QDateTime>

#include <functional>
#include <memory>

class KLSceneTimingsEditing;

class KLSceneTimingsDocument : public KLDocument {
 public:
  KLSceneTimingsDocument();
  ~KLSceneTimingsDocument() override;
  struct Keys : KLDocument::Keys {
    static inline const QString sceneTimings = QStringLiteral("sceneTimings");
  };

  const KLClassDescription& classDescription() const override;
  QString className() const override { return QStringLiteral("KLSceneTimingsDocument"); }

  const KLSceneTimingList& sceneTimings() const { return scenes_; }
  void setSceneTimings(const KLSceneTimingList& scenes);
  void insertSceneTimingsAtIndexes(const KLSceneTimingList& scenes, const QList<qsizetype>& indexes);
  void removeSceneTimingsAtIndexes(const QList<qsizetype>& indexes);

  KLSceneTimingsEditing& editing();

  bool readFromFile(const QString& path, const QString& type, KLError* error) override;
  bool writeToFile(const QString& path, const QString& type, KLError* error) const override;
  bool writeToFileWithPendingEdit(const QString& path, const QString& type, const KLPendingEdit& pending,
                                  KLError* error) const override;
  // With `pending`, as the document would be with that edit committed.
  KLPropertyListDictionary propertyList(const KLPendingEdit* pending = nullptr) const;

 protected:
  // Built now: a scene list is small.
  std::function<KLPropertyListDictionary(const QString& path)> propertyListLater(
      const KLPendingEdit* pending) const override {
    return [root = propertyList(pending)](const QString&) { return root; };
  }

 public:
  // The text of `rows`, header line included.
  QString tabDelimitedText(const KLSceneTimingList& rows, bool excel) const;
  // The order scenes are listed in, here and in the window: by scene name,
  // then shoot day, numbers inside the text compared by value, unset texts
  // first.
  static const KLSortDescriptors& scenesOrder();
  KLSceneTimingList scenesInAllScenesOrder() const;
  static QStringList columnTitles();

  // The printed report of `rows` (the scenes shown), grouped by shoot day
  // (in day order; the given order within a day): a heading per day ("Shoot
  // day 3", "No shoot day"), the day's scenes, a subtotal row ("Day 3") with
  // the day's scene count, pages and times under their columns, and a
  // "Total" row for every scene given, in the given columns (a window's, in
  // its order) or in the columns of the tab-delimited text. Where no column
  // shows scene counts, the subtotals give them in the scene column ("4
  // scenes"). Details: program, description, the date `now`, and the totals.
  KLReport report(const QList<KLReport::Column>& columns, const KLSceneTimingList& rows, const QDateTime& now) const;
  KLReport report(const KLSceneTimingList& rows, const QDateTime& now) const;

 private:
  KLSceneTimingList scenes_;
  std::unique_ptr<KLSceneTimingsEditing> editing_;
};

using KLSceneTimingsDocumentPtr = std::shared_ptr<KLSceneTimingsDocument>;
