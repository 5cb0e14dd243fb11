/*
 * Checks a table model laid over an array controller, from the rows it shows to the edits it
 * writes back. A fixture fills a shelf with three items, binds the controller to the shelf's list,
 * sorts by start and builds the model on top, so a change to an item or the shelf reaches the
 * model through the controller. The tests then change items, the arrangement or cells, and compare
 * the Qt signals and cell texts that follow. A model tester watches throughout and ends the run if
 * the model breaks the rules of Qt's item models.
 */
#include "platform/KLArrayTableModel.h"
#include "platform/KLNumberFormatter.h"

#include "KLTestObjects.h"
#include "KLTestPrinters.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// An item that refuses negative pages.
class CheckedItem : public TestItem {
 public:
  // Other keys pass unchecked. The caller may pass no error object, so the pointer is tested
  // before the message is stored.
  bool validateValue(QVariant& value, QStringView key, KLError* error) const override {
    if (key == u"pages" && value.toLongLong() < 0) {
      if (error) *error = KLError{"test", 1, "Pages cannot be negative.", {}};
      return false;
    }
    return true;
  }
};

// The order of the members matters. They are destroyed from last to first, so the tester goes
// before the model, and the model before the formatter and controller it was set up with.
struct Fixture {
  std::shared_ptr<TestShelf> shelf = std::make_shared<TestShelf>();
  KLArrayController controller;
  KLNumberFormatter numbers;
  std::unique_ptr<KLArrayTableModel> model;
  std::unique_ptr<QAbstractItemModelTester> tester;

  Fixture() {
    TestShelf::Items items;
    // The shelf order b, a, c differs from the arranged order a (10), b (20), c (30), so row 0 is
    // the shelf's second item.
    for (const auto& [name, start] : std::vector<std::pair<const char*, int>>{{"b", 20}, {"a", 10}, {"c", 30}}) {
      auto item = std::make_shared<CheckedItem>();
      item->setName(name);
      item->setStart(start);
      items.append(item);
    }
    shelf->setItems(items);
    controller.bindContent(shelf.get(), "items");
    controller.setSortDescriptors({KLSortDescriptor("start", true)});
    model = std::make_unique<KLArrayTableModel>(controller);
    model->setColumns({{"kind", "Kind", "kind", nullptr, false},
                       {"name", "Name", "name", nullptr, true},
                       {"start", "Start", "start", &numbers, true},
                       {"pages", "Pages", "pages", &numbers, true}});
    tester = std::make_unique<QAbstractItemModelTester>(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  QString cell(int row, int column) const { return model->data(model->index(row, column)).toString(); }
};

TEST(KLArrayTableModel, ShowsTheArrangedObjects) {
  Fixture f;
  EXPECT_EQ(f.model->rowCount(), 3);
  EXPECT_EQ(f.model->columnCount(), 4);
  EXPECT_EQ(f.model->headerData(2, Qt::Horizontal).toString(), "Start");
  EXPECT_EQ(f.cell(0, 1), "a");
  EXPECT_EQ(f.cell(2, 2), "30");
  EXPECT_FALSE(f.model->flags(f.model->index(0, 0)).testFlag(Qt::ItemIsEditable));
  EXPECT_TRUE(f.model->flags(f.model->index(0, 2)).testFlag(Qt::ItemIsEditable));
}

TEST(KLArrayTableModel, FineGrainedRowSignals) {
  Fixture f;
  QSignalSpy inserted(f.model.get(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(f.model.get(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
  QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);

  f.controller.addObjects({TestItem::make("d", {}, 15)});
  // An ASSERT, since the next line reads the first recorded signal and needs one to be there.
  ASSERT_EQ(inserted.size(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 1);  // between a (10) and b (20)
  EXPECT_EQ(f.cell(1, 1), "d");

  // The rows are now a 10, d 15, b 20, c 30, so index 3 removes c.
  f.controller.removeObjectsAtArrangedObjectIndexes({3});
  ASSERT_EQ(removed.size(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 3);

  changed.clear();
  static_cast<TestItem&>(*f.model->objectAtRow(0)).setName("A");  // a member change: one row
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
  EXPECT_EQ(f.cell(0, 1), "A");

  // With 99 the item passes d (15) and b (20) and lands in row 2. The move is told as one removal
  // and one insertion, which brings both counts to 2.
  static_cast<TestItem&>(*f.model->objectAtRow(0)).setStart(99);  // moves to the end
  EXPECT_EQ(removed.size(), 2);
  EXPECT_EQ(inserted.size(), 2);
  EXPECT_EQ(f.cell(2, 1), "A");
  EXPECT_EQ(reset.size(), 0);

  // Without rearranging, rows stay where they are and still show new values.
  f.controller.setAutomaticallyRearrangesObjects(false);
  changed.clear();
  // Row 0 is d (15) by now. With 500 it belongs after A (99), yet it keeps its row until
  // rearranging is turned on again.
  static_cast<TestItem&>(*f.model->objectAtRow(0)).setStart(500);
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(f.cell(0, 2), "500");
  f.controller.setAutomaticallyRearrangesObjects(true);  // sorted again: a new arrangement
  EXPECT_EQ(f.cell(2, 2), "500");
  // The sort just made may have reset the model, so counting starts afresh before the filter.
  reset.clear();

  // Of b, A and d only A matches, in spite of its capital, which leaves one row.
  f.controller.setFilterPredicate(KLPredicate::contains("name", "a", true, true));  // a new arrangement
  EXPECT_EQ(reset.size(), 1);
  EXPECT_EQ(f.model->rowCount(), 1);
  f.shelf->setItems({});  // objects leave while watched
  EXPECT_EQ(f.model->rowCount(), 0);
}

// A batch of changes (one gesture that moves many rows' values) gives one
// notice over the rows it touched, and moves only what left its place.
TEST(KLArrayTableModel, BatchedChangesGiveOneNotice) {
  Fixture f;
  QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
  QSignalSpy moved(f.model.get(), &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
  {
    KLChangeBatch batch;
    for (int row = 0; row < 3; ++row) {
      auto& item = static_cast<TestItem&>(*f.model->objectAtRow(row));
      item.setStart(item.start() + 5);  // every start moves together: the order holds
      item.setName(item.name() + "'");
    }
    // The batch is still open here; the notice comes when it leaves its scope.
    EXPECT_TRUE(changed.isEmpty());
  }
  // Six setter calls, two for each row, end in one signal that spans rows 0 to 2.
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
  EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
  EXPECT_EQ(moved.size(), 0);
  EXPECT_EQ(reset.size(), 0);
  EXPECT_EQ(f.cell(0, 1), "a'");
  EXPECT_EQ(f.cell(2, 2), "35");

  {
    KLChangeBatch batch;
    // From 15 to 100 takes the item past b (25) and c (35) into the last row.
    static_cast<TestItem&>(*f.model->objectAtRow(0)).setStart(100);  // leaves its place
  }
  EXPECT_EQ(f.cell(2, 1), "a'");
  EXPECT_EQ(moved.size(), 1);
  EXPECT_EQ(reset.size(), 0);
}

TEST(KLArrayTableModel, EditingThroughFormatterAndValidation) {
  Fixture f;
  EXPECT_TRUE(f.model->setData(f.model->index(0, 3), "12"));
  EXPECT_EQ(f.model->objectAtRow(0)->valueForKey(u"pages"), QVariant(12));
  EXPECT_TRUE(f.model->lastError().isEmpty());

  EXPECT_FALSE(f.model->setData(f.model->index(0, 3), "twelve"));
  EXPECT_EQ(f.model->lastError(), "Please enter a whole number.");
  // This text is a whole number, so the formatter lets it through and the item's own validation
  // refuses it.
  EXPECT_FALSE(f.model->setData(f.model->index(0, 3), "-3"));
  EXPECT_EQ(f.model->lastError(), "Pages cannot be negative.");
  // Neither refused edit touched the stored value.
  EXPECT_EQ(f.model->objectAtRow(0)->valueForKey(u"pages"), QVariant(12));

  EXPECT_TRUE(f.model->setData(f.model->index(1, 1), QString("renamed")));
  EXPECT_EQ(f.cell(1, 1), "renamed");
  EXPECT_FALSE(f.model->setData(f.model->index(1, 0), QString("x")));  // not an editable column
  f.model->setColumnEditable("name", false);
  EXPECT_FALSE(f.model->setData(f.model->index(1, 1), QString("again")));

  // Created after the edits, so that only the refresh is counted.
  QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
  f.model->refreshColumn("start");
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>().column(), 2);
  EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
}

}  // namespace
