// Entry point of the window test executables: a widget application exists for
// the whole run, settings live in a temporary folder, the document types are
// registered, and the four editing settings have the initial values the
// application gives them at launch.

#include "documents/KLDocumentTypes.h"
#include "documents/KLSettingKeys.h"
#include "platform/KLDocumentController.h"
#include "platform/KLUserDefaults.h"
#include "platform/KLUserDefaultsController.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  KLUserDefaults::useTemporaryStorage();
  KLUserDefaultsController::sharedUserDefaultsController().setInitialValues(
      KLSettingKeys::editingInitialValues());
  KLDocumentTypes::registerWith(KLDocumentController::sharedDocumentController());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
