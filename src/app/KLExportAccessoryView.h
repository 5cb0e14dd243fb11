#pragma once

// KLExportAccessoryView: the two options of the tab-delimited export, shown
// in its panel, each bound to its setting.

#include "KLSettingsAccessoryView.h"

class KLExportAccessoryView : public KLSettingsAccessoryView {
  Q_OBJECT

 public:
  explicit KLExportAccessoryView(QWidget* parent = nullptr);

  QCheckBox* excelCompatibleCheckBox() const { return excel_; }
  QCheckBox* shownNotesOnlyCheckBox() const { return shownOnly_; }

 private:
  QCheckBox* excel_;
  QCheckBox* shownOnly_;
};
