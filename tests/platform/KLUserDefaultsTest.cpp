/*
 * Checks settings from the file up to bound objects. A value set in the user defaults hides the
 * registered one for its key and survives reopening the file. The controller offers the same
 * settings under "values", where edits apply at once or wait for save or revert, and bindings
 * carry them on into object properties. Apart from the test of the standard defaults, each test
 * keeps its file in a temporary folder of its own, so no values pass between them.
 */
#include "platform/KLUserDefaults.h"
#include "platform/KLUserDefaultsController.h"

#include "KLTestObjects.h"
#include "KLTestPrinters.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An object with a boolean property to bind.
class Toggle : public KLObservable {
 public:
  bool on() const { return on_; }
  void setOn(bool v) { changeValueForKey(u"on", [&] { on_ = v; }); }
  const KLClassDescription& classDescription() const override {
    // The key "on" is the name the binding tests pass to bind, infoForBinding and unbind.
    static const KLClassDescription d = KLClassDescription().property("on", &Toggle::on, &Toggle::setOn);
    return d;
  }

 private:
  bool on_ = false;
};

TEST(KLUserDefaults, StoredRegisteredAndTyped) {
  QTemporaryDir folder;
  const QString file = folder.filePath("settings.conf");
  {
    // The inner scope destroys this object before the file is opened again, so the second one has
    // to get its values from the file.
    KLUserDefaults defaults(file);
    defaults.registerDefaults({{"KLExportExcelCompatibleText", true}, {"KLCalculatorSourceFormat", "23.98 NDF"}});
    EXPECT_TRUE(defaults.boolForKey(u"KLExportExcelCompatibleText"));
    // A registered default answers a read but does not count as stored.
    EXPECT_FALSE(defaults.hasStoredValue(u"KLExportExcelCompatibleText"));
    EXPECT_FALSE(defaults.objectForKey(u"KLNeverSet").isValid());
    defaults.setObject(false, u"KLExportExcelCompatibleText");
    defaults.setObject("29.97 DF", u"KLCalculatorSourceFormat");
    defaults.setObject(42, u"KLNumber");
    defaults.synchronize();
  }
  KLUserDefaults reopened(file);
  reopened.registerDefaults({{"KLExportExcelCompatibleText", true}});
  // Read back with the registered default's type, not as text.
  EXPECT_EQ(reopened.objectForKey(u"KLExportExcelCompatibleText"), QVariant(false));
  EXPECT_EQ(reopened.stringForKey(u"KLCalculatorSourceFormat"), "29.97 DF");
  // No default is registered for this key in the reopened object, so no registered type helps here
  // and the typed getter has to give the number.
  EXPECT_EQ(reopened.integerForKey(u"KLNumber"), 42);
  // Removing the stored false uncovers the registered true again; the key does not become unset.
  reopened.removeObjectForKey(u"KLExportExcelCompatibleText");
  EXPECT_EQ(reopened.objectForKey(u"KLExportExcelCompatibleText"), QVariant(true));
}

TEST(KLUserDefaults, StandardDefaultsLiveInATemporaryFolderDuringTests) {
  KLUserDefaults& standard = KLUserDefaults::standardUserDefaults();
  standard.setObject("x", u"KLTestKey");
  standard.synchronize();
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // The existence check comes first, so the settings file in the home folder is opened only if
  // there is one.
  EXPECT_FALSE(QFile::exists(home + "/Kinoloom/Kinoloom.conf") &&
               QSettings(home + "/Kinoloom/Kinoloom.conf", QSettings::IniFormat).contains("KLTestKey"));
  // The standard defaults are not local to this test, so the key is taken out again.
  standard.removeObjectForKey(u"KLTestKey");
}

TEST(KLUserDefaultsController, InitialValuesEditsAndObservation) {
  QTemporaryDir folder;
  KLUserDefaults defaults(folder.filePath("settings.conf"));
  KLUserDefaultsController controller(defaults);
  controller.setInitialValues({{"KLTimecodeOutIsLastFrame", false}});
  EXPECT_EQ(controller.valueForKeyPath(u"values.KLTimecodeOutIsLastFrame"), QVariant(false));

  // Declared before the token and therefore destroyed after it, since the observer writes here by
  // reference.
  std::vector<KLChange> changes;
  auto token = controller.observe("values.KLTimecodeOutIsLastFrame", KLObserving::New | KLObserving::Old,
                                  [&](const KLChange& c) { changes.push_back(c); });
  // A change made to the user defaults directly is heard through "values".
  defaults.setObject(true, u"KLTimecodeOutIsLastFrame");
  // Asserted rather than expected, because the next lines index into the vector.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].oldValue, QVariant(false));
  EXPECT_EQ(changes[0].newValue, QVariant(true));
  // An edit through "values" applies at once by default.
  controller.setValueForKeyPath(false, u"values.KLTimecodeOutIsLastFrame");
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_EQ(defaults.objectForKey(u"KLTimecodeOutIsLastFrame"), QVariant(false));

  // Unapplied edits are read, then saved or dropped.
  controller.setAppliesImmediately(false);
  controller.setValueForKeyPath(true, u"values.KLTimecodeOutIsLastFrame");
  // While an edit waits, the two sides differ: the controller answers true and the user defaults
  // still hold false.
  EXPECT_EQ(controller.valueForSetting(u"KLTimecodeOutIsLastFrame"), QVariant(true));
  EXPECT_EQ(defaults.objectForKey(u"KLTimecodeOutIsLastFrame"), QVariant(false));
  EXPECT_TRUE(controller.hasUnappliedChanges());
  controller.revert();
  EXPECT_EQ(controller.valueForSetting(u"KLTimecodeOutIsLastFrame"), QVariant(false));
  controller.setValueForKeyPath(true, u"values.KLTimecodeOutIsLastFrame");
  controller.save();
  EXPECT_EQ(defaults.objectForKey(u"KLTimecodeOutIsLastFrame"), QVariant(true));
  // Two changes were heard before and four are added. Saving counts as one, although the
  // controller already answered true before it.
  EXPECT_EQ(changes.size(), 6u);  // set, revert, set, save

  controller.revertToInitialValues();
  // Going back to the initial values removes the stored value instead of writing false over it;
  // the false read next is the initial one.
  EXPECT_FALSE(defaults.hasStoredValue(u"KLTimecodeOutIsLastFrame"));
  EXPECT_EQ(controller.valueForSetting(u"KLTimecodeOutIsLastFrame"), QVariant(false));
}

TEST(KLBinding, OneWayFromASetting) {
  QTemporaryDir folder;
  KLUserDefaults defaults(folder.filePath("settings.conf"));
  KLUserDefaultsController controller(defaults);
  controller.setInitialValues({{"KLTimecodeRippleForward", true}});
  auto toggle = std::make_shared<Toggle>();
  auto other = std::make_shared<Toggle>();
  toggle->bind("on", &controller, "values.KLTimecodeRippleForward");
  other->bind("on", &controller, "values.KLTimecodeRippleForward");
  // Nothing is stored yet, so this true comes from the controller's initial values.
  EXPECT_TRUE(toggle->on());  // at bind time
  defaults.setObject(false, u"KLTimecodeRippleForward");
  EXPECT_FALSE(toggle->on());  // and at each change, in every bound object
  EXPECT_FALSE(other->on());
  const auto info = toggle->infoForBinding("on");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->observedObject, &controller);
  EXPECT_EQ(info->keyPath, "values.KLTimecodeRippleForward");
  // One way: setting the property leaves the setting alone.
  toggle->setOn(true);
  EXPECT_FALSE(defaults.boolForKey(u"KLTimecodeRippleForward"));
  // Once unbound, the toggle keeps the true set by hand, while the other object stays bound and
  // goes on showing the setting's false.
  toggle->unbind("on");
  EXPECT_FALSE(toggle->infoForBinding("on"));
  defaults.setObject(false, u"KLTimecodeRippleForward");
  EXPECT_TRUE(toggle->on());
  EXPECT_FALSE(other->on());
}

}  // namespace
