#include "KLScriptedPanels.h"
#include "KLTestPrinters.h"
#include "app/KLAppDelegate.h"
#include "app/KLBundle.h"
#include "app/KLDocumentSession.h"
#include "platform/KLLog.h"
#include "platform/KLUserDefaults.h"
#include "platform/KLUserDefaultsController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

struct DelegateFixture {
  explicit DelegateFixture(const QString& running = "11", QString resources = QStringLiteral(KINOLOOM_SOURCE_RESOURCES_DIR))
      : bundle({{"CFBundleVersion", running},
                {"CFBundleShortVersionString", "0.1.0"},
                {"CFBundleHelpBookName", "Kinoloom Help"}},
               std::move(resources)),
        session(KLDocumentController::sharedDocumentController(), panels),
        delegate(bundle, panels, session) {
    session.enableWindows();
    KLUserDefaults::standardUserDefaults().removeObjectForKey(KLAppDelegate::kLastAppBundleVersionKey);
  }
  ~DelegateFixture() { KLUserDefaults::standardUserDefaults().removeObjectForKey(KLAppDelegate::kLastAppBundleVersionKey); }

  QVariant storedVersion() const {
    return KLUserDefaults::standardUserDefaults().objectForKey(KLAppDelegate::kLastAppBundleVersionKey);
  }

  KLBundle bundle;
  KLScriptedPanels panels;
  KLDocumentSession session;
  KLAppDelegate delegate;
};

}  // namespace

TEST(KLAppDelegate, WillFinishLaunchingGivesTheEditingSettingsTheirInitialValues) {
  DelegateFixture f;
  KLUserDefaultsController& shared = KLUserDefaultsController::sharedUserDefaultsController();
  shared.setInitialValues({});
  f.delegate.applicationWillFinishLaunching();
  for (const char* key : {"KLTimecodeOutIsLastFrame", "KLTimecodeDurationInFrames", "KLTimecodePreserveDuration",
                          "KLTimecodeRippleForward"}) {
    EXPECT_EQ(shared.valueForKeyPath(QStringLiteral("values.") + key), QVariant(false)) << key;
  }
  EXPECT_FALSE(KLUserDefaults::standardUserDefaults().hasStoredValue(u"KLTimecodeRippleForward"));
}

TEST(KLAppDelegate, FirstLaunchGreetingWithItsCheckBox) {
  DelegateFixture f;
  f.panels.alertAnswers.push_back({KLPanels::kSecondButton, true});
  f.delegate.applicationDidFinishLaunching();
  ASSERT_EQ(f.panels.alerts.size(), 1);
  const KLAlert& greeting = f.panels.alerts.first();
  EXPECT_EQ(greeting.messageText, "Welcome to Kinoloom");
  EXPECT_EQ(greeting.buttons, (QStringList{"Continue", "Open the User Guide"}));
  EXPECT_TRUE(greeting.showsSuppressionButton);
  EXPECT_TRUE(greeting.suppressionChecked);
  // The guide button opens the guide's start page; the ticked box records the version.
  ASSERT_EQ(f.panels.openedUrls.size(), 1);
  EXPECT_TRUE(f.panels.openedUrls.first().toLocalFile().endsWith("Kinoloom Help/index.html"));
  EXPECT_EQ(f.storedVersion(), QVariant("11"));
  // The next launch shows nothing.
  f.delegate.applicationDidFinishLaunching();
  EXPECT_EQ(f.panels.alerts.size(), 1);
}

TEST(KLAppDelegate, ClearedCheckBoxRecordsNothing) {
  for (const int button : {KLPanels::kFirstButton, KLPanels::kSecondButton}) {
    DelegateFixture f;
    f.panels.alertAnswers.push_back({button, false});
    f.delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(f.storedVersion().isValid());
    f.delegate.applicationDidFinishLaunching();
    EXPECT_EQ(f.panels.alerts.size(), 2);
  }
}

TEST(KLAppDelegate, StoredVersionMovesOnlyForward) {
  struct Case {
    const char* stored;
    const char* running;
    const char* after;
  };
  for (const Case& c : {Case{"1.9", "1.10", "1.10"}, Case{"2.0", "1.10", "2.0"}, Case{"11", "11", "11"}}) {
    DelegateFixture f(c.running);
    KLUserDefaults::standardUserDefaults().setObject(QString(c.stored), KLAppDelegate::kLastAppBundleVersionKey);
    f.delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(f.panels.alerts.isEmpty());
    EXPECT_EQ(f.storedVersion().toString(), c.after) << c.stored << " " << c.running;
  }
}

TEST(KLAppDelegate, HelpBookMissingIsLoggedAndWithoutABrowserShowsInAWindow) {
  QTemporaryDir empty;
  DelegateFixture f("11", empty.path());
  KLLogCapture log;
  EXPECT_NE(f.delegate.openHelpBook(), 0);
  EXPECT_EQ(log.lines(), QStringList{"Error -43 launching help book"});
  EXPECT_TRUE(f.panels.openedUrls.isEmpty());

  // No browser: the guide opens in the application's help window, which
  // Escape closes.
  DelegateFixture shipped;
  shipped.panels.openUrlSucceeds = false;
  log.clear();
  EXPECT_EQ(shipped.delegate.openHelpBook(), 0);
  EXPECT_TRUE(log.lines().isEmpty());
  QWidget* help = shipped.delegate.helpWindow().window();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(shipped.delegate.helpWindow().browser()->source().toLocalFile().endsWith("Kinoloom Help/index.html"));
  EXPECT_TRUE(shipped.delegate.helpWindow().browser()->toPlainText().contains("timecode", Qt::CaseInsensitive));
  QApplication::setActiveWindow(help);
  QTest::keyClick(help, Qt::Key_Escape);
  EXPECT_FALSE(help->isVisible());
}

TEST(KLAppDelegate, ExampleFilesMenuListsVisibleFilesOnce) {
  QTemporaryDir resources;
  QDir(resources.path()).mkdir("Example Files");
  for (const char* name : {"Reel 1.klnotes", "Trailer.klnotes", ".hidden.klnotes"}) {
    QFile file(resources.filePath(QString("Example Files/") + name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  DelegateFixture f("11", resources.path());
  QMenu menu;
  f.delegate.menuWillOpen(&menu);
  f.delegate.menuWillOpen(&menu);
  QStringList titles;
  for (QAction* item : menu.actions()) titles.append(item->text());
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"Reel 1.klnotes", "Trailer.klnotes"}));

  // A missing folder adds nothing, and the next opening tries again.
  QTemporaryDir none;
  DelegateFixture missing("11", none.path());
  QMenu empty;
  missing.delegate.menuWillOpen(&empty);
  EXPECT_TRUE(empty.isEmpty());
}

TEST(KLAppDelegate, ShippedExamplesOpenAsDocuments) {
  DelegateFixture f;
  QMenu menu;
  f.delegate.menuWillOpen(&menu);
  ASSERT_EQ(menu.actions().size(), 4);  // three notes documents and a schedule
  for (QAction* item : menu.actions()) {
    item->trigger();
  }
  EXPECT_TRUE(f.panels.alerts.isEmpty());
  EXPECT_EQ(KLDocumentController::sharedDocumentController().documents().size(), 4u);
  EXPECT_TRUE(f.session.closeAllDocuments());
  QCoreApplication::processEvents();
  EXPECT_TRUE(KLDocumentController::sharedDocumentController().documents().empty());
}
