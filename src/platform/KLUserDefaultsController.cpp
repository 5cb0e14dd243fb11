/*
 * Layers unapplied edits over the user defaults and initial values beneath them, and shows the
 * result as one observable object. That object passes reads and writes back to the controller,
 * which holds the layers. It mirrors the user defaults for the controller's lifetime, so the
 * defaults must outlive the controller.
 */
#include "KLUserDefaultsController.h"

// The object under "values": every key is a setting.
class KLUserDefaultsController::Values final : public KLObservable {
 public:
  // Holds a plain reference: a pointer got from values() must not be read or written through once
  // the controller is gone.
  explicit Values(KLUserDefaultsController& controller) : controller_(controller) {}
  QVariant valueForKey(QStringView key) const override { return controller_.valueForSetting(key); }
  void setValueForKey(const QVariant& value, QStringView key) override { controller_.setValueForSetting(value, key); }

 private:
  KLUserDefaultsController& controller_;
};

KLUserDefaultsController& KLUserDefaultsController::sharedUserDefaultsController() {
  // The defaults are built first and so destroyed last, which lets the controller's destructor
  // still remove its mirror.
  static KLUserDefaultsController controller(KLUserDefaults::standardUserDefaults());
  return controller;
}

KLUserDefaultsController::KLUserDefaultsController(KLUserDefaults& defaults)
    : defaults_(defaults), values_(std::make_shared<Values>(*this)) {
  defaults_.addMirror(values_.get());
}

KLUserDefaultsController::~KLUserDefaultsController() { defaults_.removeMirror(values_.get()); }

KLObjectPtr KLUserDefaultsController::values() const { return values_; }

const KLClassDescription& KLUserDefaultsController::classDescription() const {
  static const KLClassDescription description =
      KLClassDescription().readOnly("values", &KLUserDefaultsController::values);
  return description;
}

void KLUserDefaultsController::setInitialValues(const QVariantMap& values) {
  // Keys of both the old and the new map are announced, since a dropped key changes too: going
  // from {a, b} to {b, c} notifies a, b and c.
  QStringList keys = initial_.keys();
  for (const QString& key : values.keys())
    if (!keys.contains(key)) keys.append(key);
  for (const QString& key : keys) values_->willChangeValueForKey(key);
  initial_ = values;
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) values_->didChangeValueForKey(*it);
}

QVariant KLUserDefaultsController::valueForSetting(QStringView key) const {
  const QString name = key.toString();
  if (pending_.contains(name)) return pending_.value(name);
  const QVariant initial = initial_.value(name);
  const QVariant stored = defaults_.objectForKey(key);
  // With no registered default to give a type, text from the store takes the initial value's type
  // here.
  if (stored.isValid()) return KLUserDefaults::typedLike(stored, initial);
  return initial;
}

void KLUserDefaultsController::setValueForSetting(const QVariant& value, QStringView key) {
  if (appliesImmediately_) {
    defaults_.setObject(value, key);  // the user defaults tell "values" through the mirror
    return;
  }
  values_->willChangeValueForKey(key);
  pending_.insert(key.toString(), value);
  values_->didChangeValueForKey(key);
}

void KLUserDefaultsController::save() {
  // Emptying pending_ before the first write lets observers called by setObject() read what the
  // store holds, and an edit they leave pending waits for the next save.
  const QVariantMap pending = std::exchange(pending_, {});
  for (auto it = pending.begin(); it != pending.end(); ++it) defaults_.setObject(it.value(), it.key());
}

void KLUserDefaultsController::revert() {
  // The keys are copied because the did notices still need them after the clear.
  const QStringList keys = pending_.keys();
  for (const QString& key : keys) values_->willChangeValueForKey(key);
  pending_.clear();
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) values_->didChangeValueForKey(*it);
}

void KLUserDefaultsController::revertToInitialValues() {
  // Pending edits go first, as they would hide the values uncovered below. Stored settings without
  // an initial value are left alone.
  revert();
  for (auto it = initial_.begin(); it != initial_.end(); ++it) defaults_.removeObjectForKey(it.key());
}
