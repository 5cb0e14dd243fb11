#include "KLSettingsAccessoryView.h"

#include "platform/KLUserDefaultsController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

KLSettingsAccessoryView::KLSettingsAccessoryView(QWidget* parent) : QWidget(parent), layout_(new QFormLayout(this)) {
  layout_->setContentsMargins(8, 4, 8, 4);
}

QCheckBox* KLSettingsAccessoryView::addCheckBox(const QString& title, const QString& key) {
  KLUserDefaultsController& defaults = KLUserDefaultsController::sharedUserDefaultsController();
  auto* box = new QCheckBox(title, this);
  box->setObjectName(key);
  bindings_.push_back(defaults.observe("values." + key, KLObserving::Initial | KLObserving::New,
                                       [box](const KLChange& change) { box->setChecked(change.newValue.toBool()); }));
  connect(box, &QCheckBox::toggled, this, [key](bool on) {
    KLUserDefaultsController& shared = KLUserDefaultsController::sharedUserDefaultsController();
    if (shared.valueForSetting(key).toBool() != on) shared.setValueForSetting(on, key);
  });
  layout_->addRow(box);
  return box;
}

QComboBox* KLSettingsAccessoryView::addChoice(const QString& label, const QString& key,
                                              const std::vector<std::pair<QString, int>>& items) {
  KLUserDefaultsController& defaults = KLUserDefaultsController::sharedUserDefaultsController();
  auto* popUp = new QComboBox(this);
  popUp->setObjectName(key);
  for (const auto& [title, value] : items) popUp->addItem(title, value);
  bindings_.push_back(defaults.observe("values." + key, KLObserving::Initial | KLObserving::New,
                                       [popUp](const KLChange& change) {
                                         const int index = popUp->findData(change.newValue.toInt());
                                         if (index >= 0) popUp->setCurrentIndex(index);
                                       }));
  connect(popUp, &QComboBox::currentIndexChanged, this, [key, popUp](int index) {
    if (index < 0) return;
    const int value = popUp->itemData(index).toInt();
    KLUserDefaultsController& shared = KLUserDefaultsController::sharedUserDefaultsController();
    if (shared.valueForSetting(key).toInt() != value) shared.setValueForSetting(value, key);
  });
  layout_->addRow(label, popUp);
  return popUp;
}

QLineEdit* KLSettingsAccessoryView::addTextField(const QString& label, const QString& key) {
  KLUserDefaultsController& defaults = KLUserDefaultsController::sharedUserDefaultsController();
  auto* field = new QLineEdit(this);
  field->setObjectName(key);
  bindings_.push_back(defaults.observe("values." + key, KLObserving::Initial | KLObserving::New,
                                       [field](const KLChange& change) {
                                         if (field->text() != change.newValue.toString()) field->setText(change.newValue.toString());
                                       }));
  connect(field, &QLineEdit::textEdited, this, [key](const QString& text) {
    KLUserDefaultsController::sharedUserDefaultsController().setValueForSetting(text, key);
  });
  layout_->addRow(label, field);
  return field;
}
