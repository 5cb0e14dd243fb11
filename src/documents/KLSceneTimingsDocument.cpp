/*
 * Keeps a document's scene rows, reads and writes them as a property-list file and prints them as
 * tab-delimited text or a grouped report. Reading collects the rows apart and hands them to the
 * document once the whole file has been accepted. Both ways of writing go through propertyList(),
 * which can lay a pending edit over the stored values. Text and report take the rows to print from
 * the caller and share the column titles, whose order they depend on.
 */
#include "KLSceneTimingsDocument.h"

#include "KLSceneTimingsEditing.h"
#include "KLSceneTotals.h"

#include "KLPropertyListReader.h"
#include "KLTabDelimited.h"
#include "platform/KLNaturalCompare.h"
#include "timecode/KLDurationFormatter.h"
#include "timecode/KLPageCountFormatter.h"

#include <algorithm>
#include <limits>

namespace {

// The limits given to the reader, which make the casts to int in readFromFile lossless.
constexpr qint64 kIntMin = std::numeric_limits<int>::min();
constexpr qint64 kIntMax = std::numeric_limits<int>::max();

// In 64 bits: a difference of two times may not fit an int.
QString printed(const KLFormatter& formatter, const std::optional<qint64>& value) {
  // An unset value prints as an empty cell, and so does one the formatter gives no text for; zero
  // is a value and goes to the formatter.
  return value ? formatter.stringForObjectValue(QVariant(*value)).value_or(QString()) : QString();
}

}  // namespace

KLSceneTimingsDocument::KLSceneTimingsDocument() = default;
// Defined here, where KLSceneTimingsEditing is a complete type, which destroying the object made
// in editing() needs.
KLSceneTimingsDocument::~KLSceneTimingsDocument() = default;

const KLClassDescription& KLSceneTimingsDocument::classDescription() const {
  static const KLClassDescription description =
      KLClassDescription(KLDocument::classDescription())
          .property(Keys::sceneTimings, &KLSceneTimingsDocument::sceneTimings, &KLSceneTimingsDocument::setSceneTimings)
          .listMutators(Keys::sceneTimings, &KLSceneTimingsDocument::insertSceneTimingsAtIndexes,
                        &KLSceneTimingsDocument::removeSceneTimingsAtIndexes);
  return description;
}

void KLSceneTimingsDocument::setSceneTimings(const KLSceneTimingList& scenes) {
  setRecords(Keys::sceneTimings, scenes_, scenes);
}

void KLSceneTimingsDocument::insertSceneTimingsAtIndexes(const KLSceneTimingList& scenes, const QList<qsizetype>& indexes) {
  insertRecordsAtIndexes(Keys::sceneTimings, scenes_, scenes, indexes);
}

void KLSceneTimingsDocument::removeSceneTimingsAtIndexes(const QList<qsizetype>& indexes) {
  removeRecordsAtIndexes(Keys::sceneTimings, scenes_, indexes);
}

KLSceneTimingsEditing& KLSceneTimingsDocument::editing() {
  // Made at the first call and kept, so later calls return the same object, which is tied to this
  // document.
  if (!editing_) editing_ = std::make_unique<KLSceneTimingsEditing>(*this);
  return *editing_;
}

// Streams the rows into a local list, then checks the root's own keys, and sets the document last.
// A failure at either stage returns before the setters, so the document keeps its former name,
// description and rows.
bool KLSceneTimingsDocument::readFromFile(const QString& path, const QString&, KLError* error) {
  KLSceneTimingList scenes;
  QString problem;
  const KLPropertyList::StreamedList streamed{
      QStringLiteral("SceneTimings"), [&](const QVariant& element, qsizetype index, QString* refusal) {
        const KLPropertyListDictionary* entry =
            KLPropertyListReader::elementAsDictionary(element, index, QStringLiteral("SceneTimings"), QStringLiteral("row"), refusal);
        if (!entry) return false;
        // `refusal` is both the reader's error text and the callback's answer, so the first wrong
        // field is what gets reported, as in "SceneName" of row 3.
        KLPropertyListReader fields(*entry, QStringLiteral("row %1").arg(index + 1), refusal);
        const auto sceneName = fields.string("SceneName");
        const auto shootingDay = fields.string("ShootingDay");
        const auto notes = fields.string("Notes");
        const auto eighths = fields.integer("PagesInEighths", kIntMin, kIntMax);
        const auto estimated = fields.integer("TimeEstimatedSecs", kIntMin, kIntMax);
        const auto actual = fields.integer("TimeActualSecs", kIntMin, kIntMax);
        const auto assembled = fields.integer("TimeAssembledSecs", kIntMin, kIntMax);
        // One check after all the reads is enough, since reads after an error give nothing. It
        // must come before the scene is built, or a refused row would look like one with unset
        // fields.
        if (fields.failed()) return false;
        auto scene = std::make_shared<KLSceneTiming>();
        // Missing keys leave their field unset instead of empty or 0, and propertyList() leaves
        // such fields out again, so the distinction survives reading and writing.
        if (sceneName) scene->setSceneName(*sceneName);
        if (shootingDay) scene->setShootingDay(*shootingDay);
        if (eighths) scene->setEighths(static_cast<int>(*eighths));
        if (estimated) scene->setEstimatedSecs(static_cast<int>(*estimated));
        if (actual) scene->setActualSecs(static_cast<int>(*actual));
        if (assembled) scene->setAssembledSecs(static_cast<int>(*assembled));
        if (notes) scene->setNotes(*notes);
        // Needs the name set above: "12/13/14" gives 3, and a row without a name gives 0.
        scene->setSceneCount(KLSceneTiming::sceneCountForName(scene->sceneName()));
        scenes.append(std::move(scene));
        return true;
      },
      {}};
  const auto root = KLPropertyList::readFile(path, &problem, &streamed);
  if (!root) {
    if (error) *error = fileError(path, problem, true);
    return false;
  }
  // Reuses `problem` as the error text, which works because a successful read leaves it empty.
  // With no place given, messages name the key alone.
  KLPropertyListReader file(*root, QString(), &problem);
  file.string("KinoloomAppVersion");  // not used, but must be text
  const auto name = file.string("ProgramName");
  const auto description = file.string("ProgramDescription");
  file.array("SceneTimings");  // streamed above; here only its type is checked
  if (file.failed()) {
    if (error) *error = fileError(path, problem, true);
    return false;
  }

  // A missing key sets a null text, so a name from an earlier read does not linger.
  setProgramName(name.value_or(QString()));
  setProgramDescrip(description.value_or(QString()));
  setSceneTimings(scenes);
  return true;
}

// With a null `pending` this is the document as stored. Keys are left out for null texts and unset
// numbers; an empty text or a 0 is written.
KLPropertyListDictionary KLSceneTimingsDocument::propertyList(const KLPendingEdit* pending) const {
  KLPropertyListDictionary root;
  root.insert("KinoloomAppVersion", QString::number(KINOLOOM_BUILD_VERSION));
  const QString name = pendingValue(pending, Keys::programName).value_or(programName()).toString();
  const QString description = pendingValue(pending, Keys::programDescrip).value_or(programDescrip()).toString();
  if (!name.isNull()) root.insert("ProgramName", name);
  if (!description.isNull()) root.insert("ProgramDescription", description);
  QVariantList rows;
  rows.reserve(scenes_.size());
  std::shared_ptr<KLSceneTiming> edited;
  for (const KLSceneTimingPtr& stored : scenes_) {
    // From here on the fields must be read from `scene`, not `stored`, or a pending edit of this
    // row would not reach the file.
    const KLSceneTiming* scene = &withPendingEdit(*stored, pending, edited);
    // The scene count and the time difference have no key: the first is derived from the name on
    // reading, the second from the two times.
    KLPropertyListDictionary entry;
    if (!scene->sceneName().isNull()) entry.insert("SceneName", scene->sceneName());
    if (!scene->shootingDay().isNull()) entry.insert("ShootingDay", scene->shootingDay());
    if (scene->eighths()) entry.insert("PagesInEighths", qint64(*scene->eighths()));
    if (scene->estimatedSecs()) entry.insert("TimeEstimatedSecs", qint64(*scene->estimatedSecs()));
    if (scene->actualSecs()) entry.insert("TimeActualSecs", qint64(*scene->actualSecs()));
    if (scene->assembledSecs()) entry.insert("TimeAssembledSecs", qint64(*scene->assembledSecs()));
    if (!scene->notes().isNull()) entry.insert("Notes", scene->notes());
    rows.append(QVariant::fromValue(entry));
  }
  // Written even with no rows, as an empty list.
  root.insert("SceneTimings", rows);
  return root;
}

bool KLSceneTimingsDocument::writeToFile(const QString& path, const QString&, KLError* error) const {
  return writePropertyList(propertyList(), path, error);
}

// Saves as writeToFile does, but with a value still being edited in place of the stored one.
bool KLSceneTimingsDocument::writeToFileWithPendingEdit(const QString& path, const QString&, const KLPendingEdit& pending,
                                                  KLError* error) const {
  return writePropertyList(propertyList(&pending), path, error);
}

// The order is a contract: tabDelimitedText lists its cells in it, and report() picks titles by
// position from 0 to 8. A column added or moved here must change in both.
QStringList KLSceneTimingsDocument::columnTitles() {
  return {"#", "Scene(s)", "Pages", "Est. Time", "Act. Time", "Asm. Time", "Difference", "Shoot Day", "Notes"};
}

const KLSortDescriptors& KLSceneTimingsDocument::scenesOrder() {
  // The shoot day decides only between rows whose names compare equal.
  static const KLSortDescriptors order = {KLSceneTiming::sortDescriptorForKey(KLSceneTiming::Keys::sceneName),
                                          KLSceneTiming::sortDescriptorForKey(KLSceneTiming::Keys::shootingDay)};
  return order;
}

KLSceneTimingList KLSceneTimingsDocument::scenesInAllScenesOrder() const {
  // Copies the list of pointers, so sorting leaves the document's own order alone while the scenes
  // are shared. Names "10" and "2" come out as "2", "10"; rows equal in name and day keep their
  // stored order.
  KLSceneTimingList scenes = scenes_;
  const KLSortDescriptors& order = scenesOrder();
  std::stable_sort(scenes.begin(), scenes.end(), [&order](const KLSceneTimingPtr& a, const KLSceneTimingPtr& b) {
    return KLCompareObjects(order, *a, *b) < 0;
  });
  return scenes;
}

QString KLSceneTimingsDocument::tabDelimitedText(const KLSceneTimingList& rows, bool excel) const {
  // The formatters as a window sets them up.
  KLPageCountFormatter pages;
  KLDurationFormatter duration, difference;
  // The sign separates the difference from the plain times: a scene that ran longer than its
  // actual time shows it as clearly as a shorter one.
  difference.setAlwaysShowSign(true);
  QString text = componentsTabDelimitedForExcel(columnTitles(), excel);
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const KLSceneTiming& scene = *rows[i];
    // Rows are numbered from 1 in the order given, whatever their place in the document.
    text += componentsTabDelimitedForExcel({QString::number(i + 1), scene.sceneName(), printed(pages, scene.eighths()),
                                            printed(duration, scene.estimatedSecs()),
                                            printed(duration, scene.actualSecs()),
                                            printed(duration, scene.assembledSecs()),
                                            printed(difference, scene.assembledOverActualSecs()), scene.shootingDay(),
                                            scene.notes()},
                                           excel);
  }
  return text;
}

KLReport KLSceneTimingsDocument::report(const KLSceneTimingList& rows, const QDateTime& now) const {
  // The window's formatters as a new window sets them up.
  KLPageCountFormatter pages;
  KLDurationFormatter duration, difference;
  difference.setAlwaysShowSign(true);
  const QStringList titles = columnTitles();
  using K = KLSceneTiming::Keys;
  // The columns point to the formatters above, which live until this method returns. That is
  // enough, because the report made from them holds finished texts and no columns.
  const QList<KLReport::Column> columns = {
      {"#", titles.value(0), QString(), nullptr, false},
      {K::sceneName, titles.value(1), K::sceneName, nullptr, false},
      {K::eighths, titles.value(2), K::eighths, &pages, false},
      {K::estimatedSecs, titles.value(3), K::estimatedSecs, &duration, false},
      {K::actualSecs, titles.value(4), K::actualSecs, &duration, false},
      {K::assembledSecs, titles.value(5), K::assembledSecs, &duration, false},
      {K::assembledOverActualSecs, titles.value(6), K::assembledOverActualSecs, &difference, false},
      {K::shootingDay, titles.value(7), K::shootingDay, nullptr, false},
      {K::notes, titles.value(8), K::notes, nullptr, false},
  };
  return report(columns, rows, now);
}

// Sorts the rows by day, then writes a heading, the items and a subtotal per day, and a total at
// the end. Columns come from the caller, so the code looks them up by identifier and copes with
// missing ones. Without rows, the total is the one row made.
KLReport KLSceneTimingsDocument::report(const QList<KLReport::Column>& columns, const KLSceneTimingList& rows,
                                        const QDateTime& now) const {
  const KLObjectList scenes(rows.begin(), rows.end());
  using K = KLSceneTiming::Keys;
  KLReport made;
  const QString name = programName().simplified();
  made.title = name.isEmpty() ? QStringLiteral("Scene Timings") : QStringLiteral("Scene Timings: %1").arg(name);
  made.details.append({QStringLiteral("Program"), name.isEmpty() ? QStringLiteral("Untitled") : name});
  if (!programDescrip().trimmed().isEmpty()) made.details.append({QStringLiteral("Description"), programDescrip()});
  made.details.append({QStringLiteral("Date"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
  for (const KLReport::Column& column : columns) made.columnTitles << column.title;

  // -1 means that the column is not among those given.
  qsizetype countColumn = -1, nameColumn = -1;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    if (columns[i].identifier == K::sceneCount) countColumn = i;
    if (columns[i].identifier == K::sceneName) nameColumn = i;
  }
  // A row of totals under the columns that show the summed keys.
  const auto totalsRow = [&](KLReport::RowKind kind, const QString& label, const KLSceneTotals& totals) {
    // Starts with a blank cell per column, so sums land under their own column and the others stay
    // empty.
    KLReport::Row row{kind, QStringList(columns.size(), QString())};
    for (qsizetype i = 0; i < columns.size(); ++i) {
      if (!KLSceneTotals::summedKeys().contains(columns[i].identifier)) continue;
      const QVariant value(totals.total(columns[i].identifier));
      row.cells[i] = columns[i].formatter ? columns[i].formatter->stringForObjectValue(value).value_or(QString())
                                          : value.toString();
    }
    // The number of scenes moves under the names when no column shows it; with a count column it
    // would appear twice.
    if (countColumn < 0 && nameColumn >= 0)
      row.cells[nameColumn] = totals.sceneCount == 1 ? QStringLiteral("1 scene")
                                                     : QStringLiteral("%1 scenes").arg(totals.sceneCount);
    if (!row.cells.isEmpty()) row.cells[0] = label;
    return row;
  };

  // By day, in day order; the shown order within a day.
  KLObjectList byDay = scenes;
  // Unset days sort first, so rows without a shoot day open the report. The sort has to be stable,
  // or the shown order within a day would be lost.
  const KLSortDescriptor dayOrder = KLSceneTiming::sortDescriptorForKey(K::shootingDay);
  std::stable_sort(byDay.begin(), byDay.end(),
                   [&dayOrder](const KLObjectPtr& a, const KLObjectPtr& b) { return dayOrder.compareObjects(*a, *b) < 0; });
  // Runs on across the days, so the numbers follow the printed order and not the order of `rows`.
  qsizetype number = 0;
  for (qsizetype first = 0; first < byDay.size();) {
    const QString day = static_cast<const KLSceneTiming&>(*byDay[first]).shootingDay();
    // Finds the end of the day with the comparison used for sorting, so equal days are sure to be
    // neighbours. For days 1, 1, 2 the groups are 0 to 2 and 2 to 3, the end not included. The
    // first row equals itself, so `end` moves at least one step and the outer loop finishes.
    qsizetype end = first;
    while (end < byDay.size() && dayOrder.compareObjects(*byDay[first], *byDay[end]) == 0) ++end;
    const QString dayName = day.trimmed();
    made.rows.append({KLReport::RowKind::Heading,
                      {dayName.isEmpty() ? QStringLiteral("No shoot day") : QStringLiteral("Shoot day %1").arg(dayName)}});
    for (qsizetype i = first; i < end; ++i)
      made.rows.append({KLReport::RowKind::Item, KLReport::itemCells(columns, *byDay[i], ++number)});
    const KLObjectList group(byDay.begin() + first, byDay.begin() + end);
    made.rows.append(totalsRow(KLReport::RowKind::Subtotal,
                               dayName.isEmpty() ? QStringLiteral("No day") : QStringLiteral("Day %1").arg(dayName),
                               KLSceneTotals::of(group, false)));
    first = end;
  }
  // Summed from the rows themselves, not from the subtotals.
  const KLSceneTotals all = KLSceneTotals::of(scenes, false);
  made.rows.append(totalsRow(KLReport::RowKind::Total, QStringLiteral("Total"), all));

  // Formatters of its own, so the totals line is complete even when the given columns show no
  // pages or times.
  KLPageCountFormatter pages;
  KLDurationFormatter duration;
  const auto text = [](const KLFormatter& formatter, qint64 value) {
    return formatter.stringForObjectValue(QVariant(value)).value_or(QString());
  };
  // Added last because it needs the sums. The first two numbers are the rows passed in and the
  // rows in the document, so 12 shown out of 40 reads "12 of 40 rows shown".
  made.details.append(
      {QStringLiteral("Totals"),
       QStringLiteral("%1 of %2 rows shown; %3 scenes, %4 pages; estimated %5, actual %6, assembled %7")
           .arg(scenes.size())
           .arg(scenes_.size())
           .arg(all.sceneCount)
           .arg(text(pages, all.eighths), text(duration, all.estimatedSecs), text(duration, all.actualSecs),
                text(duration, all.assembledSecs))});
  return made;
}
