#pragma once

// KLExportAccessoryView: the two export options shown in the export panel.
// Each check box edits its setting through the shared user-defaults
// controller and follows it when it changes elsewhere.

#include "platform/KLObservable.h"

#include <QWidget>

#include <vector>

class QCheckBox;

class KLExportAccessoryView : public QWidget {
  Q_OBJECT

 public:
  explicit KLExportAccessoryView(QWidget* parent = nullptr);

  QCheckBox* excelCompatibleCheckBox() const { return excel_; }
  QCheckBox* shownNotesOnlyCheckBox() const { return shownOnly_; }

 private:
  QCheckBox* bindCheckBox(const QString& title, const QString& key);

  QCheckBox* excel_;
  QCheckBox* shownOnly_;
  std::vector<KLObservationToken> bindings_;
};
