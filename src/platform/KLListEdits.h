#pragma once

// Many elements in or out of a list at given positions, in one pass: what a
// document's list of records and the lists that show it do when a hundred
// thousand notes are deleted, or put back by undo.
//
// - KLInsertAtIndexes(list, elements, indexes): each element inserted at its
//   index in turn, clamped to the list as it is then (the first
//   min(elements, indexes) of them). Ascending indexes, each within the list
//   as it grows (the usual case: an undone removal puts scattered records
//   back), are merged in one pass; others are inserted one by one.
// - KLRemoveAtIndexes(list, indexes): the elements at `indexes` removed;
//   indexes outside the list are ignored, a repeated one counts once.

#include <QList>

#include <algorithm>

template <class T>
void KLInsertAtIndexes(QList<T>& list, const QList<T>& elements, const QList<qsizetype>& indexes) {
  const qsizetype count = std::min(elements.size(), indexes.size());
  bool merge = true;
  for (qsizetype i = 0; i < count && merge; ++i)
    merge = indexes[i] >= 0 && indexes[i] <= list.size() + i && (i == 0 || indexes[i] > indexes[i - 1]);
  if (!merge) {
    for (qsizetype i = 0; i < count; ++i) list.insert(std::clamp<qsizetype>(indexes[i], 0, list.size()), elements[i]);
    return;
  }
  QList<T> merged;
  merged.reserve(list.size() + count);
  qsizetype from = 0;
  for (qsizetype i = 0; i < count; ++i) {
    while (merged.size() < indexes[i]) merged.append(std::move(list[from++]));
    merged.append(elements[i]);
  }
  while (from < list.size()) merged.append(std::move(list[from++]));
  list = std::move(merged);
}

template <class T>
void KLRemoveAtIndexes(QList<T>& list, QList<qsizetype> indexes) {
  std::sort(indexes.begin(), indexes.end());
  qsizetype next = 0;
  qsizetype kept = 0;
  for (qsizetype from = 0; from < list.size(); ++from) {
    while (next < indexes.size() && indexes[next] < from) ++next;
    if (next < indexes.size() && indexes[next] == from) continue;
    if (kept != from) list[kept] = std::move(list[from]);
    ++kept;
  }
  list.erase(list.begin() + kept, list.end());
}
