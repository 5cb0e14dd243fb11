#include "widgets/KLRowSelectionModel.h"
#include "widgets/KLTableView.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Flags = QItemSelectionModel::SelectionFlags;

QList<int> rowsOf(const QItemSelectionModel& qt, int count) {
  QList<int> rows;
  for (int row = 0; row < count; ++row)
    if (qt.isRowSelected(row, QModelIndex())) rows.append(row);
  return rows;
}

QItemSelection rowsFromTo(const QAbstractItemModel& model, int top, int bottom) {
  return QItemSelection(model.index(top, 0), model.index(bottom, model.columnCount() - 1));
}

struct Step {
  const char* gesture;
  int top, bottom;
  Flags command;
};

}  // namespace

// The commands a table's clicks, drags and keys send, one after the other:
// the rows selected after each are those Qt's own selection model selects.
TEST(KLRowSelectionModel, UnderstandsEachCommandAsQtsSelectionModelDoes) {
  QStandardItemModel model(12, 3);
  QItemSelectionModel qt(&model);
  KLRowSelectionModel rows(&model);
  using M = QItemSelectionModel;
  const Step steps[] = {
      {"click row 2", 2, 2, M::ClearAndSelect | M::Rows},
      {"Shift+Down", 2, 3, M::SelectCurrent | M::Rows},
      {"Shift+Down again replaces the extension", 2, 4, M::SelectCurrent | M::Rows},
      {"Shift+Up back over it", 2, 3, M::SelectCurrent | M::Rows},
      {"Ctrl+click row 7 adds it", 7, 7, M::Toggle | M::Rows},
      {"Ctrl+Shift extends from it", 7, 9, M::SelectCurrent | M::Rows},
      {"Ctrl+click a selected row takes it out", 3, 3, M::Toggle | M::Rows},
      {"Ctrl+drag toggles what it crosses", 1, 8, M::ToggleCurrent | M::Rows},
      {"… and gives back what it no longer crosses", 1, 5, M::ToggleCurrent | M::Rows},
      {"deselect", 0, 2, M::Deselect | M::Rows},
      {"Space selects the current row", 11, 11, M::Select | M::Rows},
      {"a drag from an empty area", 6, 10, M::ClearAndSelect | M::Current | M::Rows},
      {"Ctrl+A", 0, 11, M::ClearAndSelect | M::Rows},
      {"clear", 0, 0, M::Clear},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.gesture);
    const QItemSelection selection = rowsFromTo(model, step.top, step.bottom);
    qt.select(selection, step.command);
    rows.select(selection, step.command);
    EXPECT_EQ(rows.selectedRowList(), rowsOf(qt, model.rowCount()));
    for (int row = 0; row < model.rowCount(); ++row) EXPECT_EQ(rows.isRowSelected(row), qt.isRowSelected(row, {}));
  }
  // Qt's readers see nothing: the rows are kept out of the base.
  rows.select(rowsFromTo(model, 4, 4), M::ClearAndSelect | M::Rows);
  EXPECT_FALSE(rows.isSelected(model.index(4, 0)));
  EXPECT_TRUE(rows.isRowSelected(4));
}

TEST(KLRowSelectionModel, RowsComingAndGoingKeepTheSelectionOnTheSameRecords) {
  QStandardItemModel model(8, 2);
  QItemSelectionModel qt(&model);
  KLRowSelectionModel rows(&model);
  for (const int row : {1, 3, 5, 7}) {
    qt.select(rowsFromTo(model, row, row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  rows.selectRows({1, 3, 5, 7});
  EXPECT_EQ(rows.selectedRowList(), rowsOf(qt, model.rowCount()));
  model.insertRows(2, 3);  // between 1 and 3
  EXPECT_EQ(rows.selectedRowList(), (QList<int>{1, 6, 8, 10}));
  EXPECT_EQ(rows.selectedRowList(), rowsOf(qt, model.rowCount()));
  model.insertRows(model.rowCount(), 2);  // at the end
  model.removeRows(0, 2);                 // a selected row leaves
  EXPECT_EQ(rows.selectedRowList(), (QList<int>{4, 6, 8}));
  EXPECT_EQ(rows.selectedRowList(), rowsOf(qt, model.rowCount()));
  model.setRowCount(0);
  EXPECT_TRUE(rows.selectedRowList().isEmpty());
  model.setRowCount(4);
  EXPECT_TRUE(rows.selectedRowList().isEmpty());
}

// selectionChanged: once for a change, never for none, and without the rows
// when they are too many to list.
TEST(KLRowSelectionModel, SaysWhatChangedOnce) {
  QStandardItemModel model(2000, 2);
  KLRowSelectionModel rows(&model);
  QSignalSpy changes(&rows, &QItemSelectionModel::selectionChanged);
  rows.selectRows({3, 4, 9});
  ASSERT_EQ(changes.size(), 1);
  auto selected = changes.last().at(0).value<QItemSelection>();
  ASSERT_EQ(selected.size(), 2);
  EXPECT_EQ(selected[0].top(), 3);
  EXPECT_EQ(selected[0].bottom(), 4);
  EXPECT_EQ(selected[1].top(), 9);
  EXPECT_EQ(selected[0].right(), 1);
  rows.selectRows({3, 4, 9});
  rows.select(rowsFromTo(model, 3, 3), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(changes.size(), 1);
  rows.select(rowsFromTo(model, 4, 4), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  ASSERT_EQ(changes.size(), 2);
  const auto deselected = changes.last().at(1).value<QItemSelection>();
  ASSERT_EQ(deselected.size(), 1);
  EXPECT_EQ(deselected[0].top(), 4);
  QList<qsizetype> everyOther;
  for (int row = 0; row < 2000; row += 2) everyOther.append(row);
  rows.selectRows(everyOther);
  ASSERT_EQ(changes.size(), 3);
  EXPECT_TRUE(changes.last().at(0).value<QItemSelection>().isEmpty());
  EXPECT_TRUE(changes.last().at(1).value<QItemSelection>().isEmpty());
  EXPECT_EQ(rows.selectedRowList().size(), 1000);
}

// The table paints the rows its selection names.
TEST(KLRowSelectionModel, TheTablePaintsTheRowsItsSelectionNames) {
  QStandardItemModel model(6, 2);
  KLTableView table;
  table.setModel(&model);
  table.resize(300, 300);
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  ASSERT_NE(table.rowSelection(), nullptr);
  table.setSelectedRows({1, 3});
  EXPECT_EQ(table.selectedRows(), (QList<int>{1, 3}));
  const QImage picture = table.viewport()->grab().toImage();
  const auto colourOfRow = [&](int row) {
    const QRect cell = table.visualRect(model.index(row, 1));
    return picture.pixelColor(cell.right() - 3, cell.center().y());
  };
  EXPECT_EQ(colourOfRow(1), colourOfRow(3));
  EXPECT_NE(colourOfRow(1), colourOfRow(2));
  EXPECT_NE(colourOfRow(3), colourOfRow(4));
  EXPECT_NE(colourOfRow(1), colourOfRow(0));
}

// Clicks, Ctrl and Shift clicks, a right click, drags and keys select in
// our table what they select in Qt's own.
TEST(KLRowSelectionModel, ClicksDragsAndKeysSelectAsInQtsOwnTable) {
  const auto gestures = [](QTableView& table, QStandardItemModel& model) {
    QList<QList<int>> after;
    const auto record = [&] {
      QList<int> rows;
      for (int row = 0; row < model.rowCount(); ++row) {
        const auto* ours = qobject_cast<KLTableView*>(&table);
        if (ours ? ours->isRowSelected(row) : table.selectionModel()->isRowSelected(row, {})) rows.append(row);
      }
      after.append(rows);
    };
    const auto point = [&](int row) { return table.visualRect(model.index(row, 1)).center(); };
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers, Qt::MouseButton button = Qt::LeftButton) {
      QTest::mouseClick(table.viewport(), button, modifiers, point(row));
      record();
    };
    const auto drag = [&](int from, int to, Qt::KeyboardModifiers modifiers) {
      QTest::mousePress(table.viewport(), Qt::LeftButton, modifiers, point(from));
      QMouseEvent move(QEvent::MouseMove, point(to), table.viewport()->mapToGlobal(point(to)), Qt::NoButton,
                       Qt::LeftButton, modifiers);
      QApplication::sendEvent(table.viewport(), &move);
      QTest::mouseRelease(table.viewport(), Qt::LeftButton, modifiers, point(to));
      record();
    };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
      QTest::keyClick(&table, k, modifiers);
      record();
    };
    click(0, Qt::NoModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    click(5, Qt::ControlModifier);
    click(1, Qt::ControlModifier);  // a selected row leaves
    click(7, Qt::ShiftModifier);
    click(2, Qt::NoModifier, Qt::RightButton);  // on a selected row: kept
    click(2, Qt::NoModifier);                   // a click on a selected row selects it alone
    drag(3, 6, Qt::NoModifier);
    drag(5, 8, Qt::ControlModifier);  // from a selected row: deselects
    drag(0, 1, Qt::ControlModifier);  // from an unselected row: selects
    key(Qt::Key_Space, Qt::ControlModifier);
    key(Qt::Key_Up, Qt::NoModifier);
    key(Qt::Key_A, Qt::ControlModifier);
    click(9, Qt::NoModifier, Qt::RightButton);
    return after;
  };
  const auto run = [&](QTableView& table) {
    QStandardItemModel model(10, 2);
    table.setModel(&model);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.resize(300, 400);
    table.show();
    table.activateWindow();
    table.setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&table));
    QList<QList<int>> after = gestures(table, model);
    table.setModel(nullptr);
    return after;
  };
  QTableView qts;
  KLTableView ours;
  const QList<QList<int>> expected = run(qts);
  const QList<QList<int>> got = run(ours);
  ASSERT_EQ(got.size(), expected.size());
  for (qsizetype i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "after gesture " << i + 1;
  EXPECT_FALSE(expected[4].contains(1)) << "the gestures do what their comments say";
}
