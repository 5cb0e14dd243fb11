#include "KLExportAccessoryView.h"

#include "documents/KLDocument.h"
#include "documents/KLSettingKeys.h"

KLExportAccessoryView::KLExportAccessoryView(QWidget* parent) : KLSettingsAccessoryView(parent) {
  setObjectName("KLExportPanelAccessoryView");
  KLDocument::registerDefaults();
  excel_ = addCheckBox("Quote cells for spreadsheets (Excel-compatible text)", KLSettingKeys::exportExcelCompatibleText);
  shownOnly_ = addCheckBox("Export only the rows shown (filter and search)", KLSettingKeys::exportShownNotesOnly);
}
