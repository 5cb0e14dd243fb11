// Entry point of every test executable: a Qt application object exists for
// the whole run, as it does in the application and the command-line tool, and
// the settings live in a temporary folder.

#include "platform/KLUserDefaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Tests never touch a user's settings.
  KLUserDefaults::useTemporaryStorage();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
