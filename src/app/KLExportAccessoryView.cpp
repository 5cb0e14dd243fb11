#include "KLExportAccessoryView.h"

#include "documents/KLDocument.h"
#include "documents/KLSettingKeys.h"
#include "platform/KLUserDefaultsController.h"

#include <QCheckBox>
#include <QVBoxLayout>

KLExportAccessoryView::KLExportAccessoryView(QWidget* parent) : QWidget(parent) {
  setObjectName("KLExportPanelAccessoryView");
  KLDocument::registerDefaults();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  excel_ = bindCheckBox("Quote cells for spreadsheets (Excel-compatible text)", KLSettingKeys::exportExcelCompatibleText);
  shownOnly_ = bindCheckBox("Export only the rows shown (filter and search)", KLSettingKeys::exportShownNotesOnly);
  layout->addWidget(excel_);
  layout->addWidget(shownOnly_);
}

QCheckBox* KLExportAccessoryView::bindCheckBox(const QString& title, const QString& key) {
  KLUserDefaultsController& defaults = KLUserDefaultsController::sharedUserDefaultsController();
  auto* box = new QCheckBox(title, this);
  box->setObjectName(key);
  bindings_.push_back(defaults.observe("values." + key, KLObserving::Initial | KLObserving::New,
                                       [box](const KLChange& change) { box->setChecked(change.newValue.toBool()); }));
  connect(box, &QCheckBox::toggled, this, [key](bool on) {
    KLUserDefaultsController& shared = KLUserDefaultsController::sharedUserDefaultsController();
    if (shared.valueForSetting(key).toBool() != on) shared.setValueForSetting(on, key);
  });
  return box;
}
