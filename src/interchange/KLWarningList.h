#pragma once

// What an import warning lists (lines, colours, tracks): it names the
// first few items and says how many more there are, so that a file with a
// hundred thousand colours gives one short sentence. add() counts every
// item; addDistinct() counts an item once, however often it comes, in
// constant time (a set, never a scan of the list).

#include <QSet>
#include <QString>
#include <QStringList>

class KLWarningList {
 public:
  static constexpr qsizetype kNamed = 6;

  void add(const QString& item);
  void addDistinct(const QString& item);

  bool isEmpty() const { return count_ == 0; }
  qsizetype count() const { return count_; }
  // The one item there is, when there is exactly one.
  QString only() const { return count_ == 1 ? named_.first() : QString(); }

  // `sentence` with "%1" replaced by the list: "line 3, line 9 and 4 more".
  QString warning(const QString& sentence) const;

 private:
  QStringList named_;
  QSet<QString> seen_;
  qsizetype count_ = 0;
};
