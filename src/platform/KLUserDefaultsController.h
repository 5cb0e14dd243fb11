#pragma once

// KLUserDefaultsController: settings as windows see and bind to them.
//
// Its property "values" is an object whose keys are setting names, so that
// "values.KLTimecodeOutIsLastFrame" can be read, observed and bound to. A
// setting reads as the controller's unapplied edit if there is one, else as
// the user defaults' value (stored or registered), else as the controller's
// initial value. Initial values are never stored: they are what a setting
// reads while the user has set nothing, and what revertToInitialValues()
// returns the settings to.
//
// Edits made through "values" are applied to the user defaults at once while
// appliesImmediately() is on (the default); otherwise they wait for save() or
// are dropped by revert(). Changes made to the user defaults directly are
// heard through "values" too.

#include "KLObservable.h"
#include "KLUserDefaults.h"

#include <QVariantMap>

#include <memory>

class KLUserDefaultsController : public KLObservable {
 public:
  static KLUserDefaultsController& sharedUserDefaultsController();

  explicit KLUserDefaultsController(KLUserDefaults& defaults);
  ~KLUserDefaultsController() override;
  const KLClassDescription& classDescription() const override;

  KLUserDefaults& defaults() const { return defaults_; }
  KLObjectPtr values() const;

  QVariantMap initialValues() const { return initial_; }
  void setInitialValues(const QVariantMap& values);

  bool appliesImmediately() const { return appliesImmediately_; }
  void setAppliesImmediately(bool applies) { appliesImmediately_ = applies; }
  bool hasUnappliedChanges() const { return !pending_.isEmpty(); }
  void save();
  void revert();
  void revertToInitialValues();

  // What "values.KEY" reads and writes.
  QVariant valueForSetting(QStringView key) const;
  void setValueForSetting(const QVariant& value, QStringView key);

 private:
  class Values;
  KLUserDefaults& defaults_;
  std::shared_ptr<Values> values_;
  QVariantMap initial_;
  QVariantMap pending_;
  bool appliesImmediately_ = true;
};
