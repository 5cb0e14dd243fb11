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
// from the window's lists and formatters, or without a window every row by
// scene name then shoot day (numbers inside the text compared by value) with
// the window's default formatters.

#include "KLDocument.h"
#include "KLReport.h"
#include "KLSceneTiming.h"
#include "KLSceneTimingsWindow.h"
#include "platform/KLPropertyList.h"

#include <QDateTime>

#include <functional>
#include <memory>

class KLSceneTimingsDocument : public KLDocument {
 public:
  using WindowFactory = std::function<std::shared_ptr<KLSceneTimingsWindow>()>;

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

  // The document's window, among its window controllers; none without one.
  KLSceneTimingsWindow* sceneTimingsWindowController() const { return windowControllerOfKind<KLSceneTimingsWindow>(); }
  static void setWindowFactory(WindowFactory factory);
  void makeWindowControllers() override;

  bool readFromFile(const QString& path, const QString& type, KLError* error) override;
  bool writeToFile(const QString& path, const QString& type, KLError* error) const override;
  KLPropertyListDictionary propertyList() const;

  QString tabDelimitedStringRepresentingItems(KLItemScope scope, bool excel) const override;
  // The order scenes are listed in, here and in the window: by scene name,
  // then shoot day, numbers inside the text compared by value, unset texts
  // first.
  static const KLSortDescriptors& scenesOrder();
  KLSceneTimingList scenesInAllScenesOrder() const;
  static QStringList columnTitles();

  // The printed report of the scenes shown, grouped by shoot day (in day
  // order; the shown order within a day): a heading per day ("Shoot day 3",
  // "No shoot day"), the day's scenes, a subtotal row ("Day 3") with the
  // day's scene count, pages and times under their columns, and a "Total"
  // row for every scene shown, in the given columns (the window's, in its
  // order): with a window its shown scenes, without one every scene.
  // reportWithoutWindow(): in the columns of the tab-delimited text. Where no column shows scene counts,
  // the subtotals give them in the scene column ("4 scenes"). Details:
  // program, description, the date `now`, and the totals.
  KLReport report(const QList<KLReport::Column>& columns, const QDateTime& now) const;
  KLReport reportWithoutWindow(const QDateTime& now) const;

 private:
  KLReport groupedReport(const QList<KLReport::Column>& columns, const KLObjectList& scenes, const QDateTime& now) const;

  KLSceneTimingList scenes_;
};

using KLSceneTimingsDocumentPtr = std::shared_ptr<KLSceneTimingsDocument>;
