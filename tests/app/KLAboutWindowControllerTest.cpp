#include "KLTestPrinters.h"
#include "app/KLAboutWindowController.h"
#include "app/KLBundle.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

TEST(KLAboutWindowController, FillsTheFirstPlaceholdersOnly) {
  const KLBundle bundle({{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "57"}}, QString());
  struct Case {
    const char* text;
    const char* filled;
  };
  for (const Case& c : {Case{"Version VERS (BUILD)", "Version 2.1 (57)"}, Case{"Version VERS", "Version 2.1"},
                        Case{"VERS and VERS (BUILD) BUILD", "2.1 and VERS (57) BUILD"}}) {
    QTextBrowser view;
    view.setPlainText(c.text);
    KLAboutWindowController::fillVersionText(&view, bundle);
    EXPECT_EQ(view.toPlainText(), c.filled);
  }
}

TEST(KLAboutWindowController, OneWindowFilledOnce) {
  KLAboutWindowController& first = KLAboutWindowController::showAboutWindow();
  const QString text = first.versionTextView()->toPlainText();
  EXPECT_TRUE(text.contains("Version 0.1.0 (11)")) << text.toStdString();
  KLAboutWindowController& second = KLAboutWindowController::showAboutWindow();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.versionTextView()->toPlainText(), text);
  QWidget* window = second.window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  // Escape and the Close key close it, as they close a dialog.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence("Ctrl+W")}) {
    KLAboutWindowController::showAboutWindow();
    QApplication::setActiveWindow(window);
    QTest::keySequence(window, keys);
    EXPECT_FALSE(window->isVisible()) << keys.toString().toStdString();
  }
}

// The window shows the icon, the version and the copyright, and has a
// button that closes it.
TEST(KLAboutWindowController, IconCopyrightAndACloseButton) {
  KLAboutWindowController& about = KLAboutWindowController::showAboutWindow();
  QWidget* window = about.window();
  auto* icon = window->findChild<QLabel*>("aboutIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->pixmap().isNull());
  EXPECT_TRUE(about.versionTextView()->toPlainText().contains("Copyright"));
  auto* close = window->findChild<QPushButton*>("aboutCloseButton");
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
}
