// kinoloom: the desktop application.
//
//   kinoloom [FILE...]
//
// Opens the editor-notes documents named (other tools' files are imported), or a new
// untitled document when none is named.

#include "KLAppDelegate.h"
#include "KLAppearance.h"
#include "KLBundle.h"
#include "KLDocumentSession.h"
#include "KLMainMenu.h"
#include "KLWidgetPanels.h"
#include "documents/KLDocumentTypes.h"
#include "interchange/KLEditorNotesImporter.h"
#include "platform/KLDocumentController.h"
#include "platform/KLUserDefaults.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Kinoloom");
  QApplication::setApplicationName("Kinoloom");
  QApplication::setApplicationVersion(KINOLOOM_VERSION);
  QApplication::setDesktopFileName("kinoloom");
  KLAppearance::applyStored();
  const QString icon = KLBundle::mainBundle().pathForResource("icons/kinoloom.svg");
  if (!icon.isEmpty()) QApplication::setWindowIcon(QIcon(icon));

  KLDocumentController& documents = KLDocumentController::sharedDocumentController();
  KLDocumentTypes::registerWith(documents);
  KLWidgetPanels panels;
  KLDocumentSession session(documents, panels);
  session.enableWindows();
  KLAppDelegate delegate(KLBundle::mainBundle(), panels, session);
  session.setWindowDecorator([&delegate](QMainWindow* window, KLWindowCommands* controller) {
    new KLMainMenu(window, controller, delegate);
  });
  delegate.setCalculatorDecorator([&delegate](QMainWindow* window, KLWindowCommands* controller) {
    new KLMainMenu(window, controller, delegate);
  });
  // The calculator's state is written back as the application quits, with
  // what is being typed in it.
  // (Quit saves it before windows close; any other way out saves it here.)
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] {
    if (!delegate.calculatorSaved()) delegate.saveCalculator();
  });

  delegate.applicationWillFinishLaunching();
  delegate.restoreCalculator();
  // Unsaved work is copied aside every 30 seconds (the setting
  // "KLAutosaveIntervalSeconds" changes it); what a crashed or killed run
  // left is offered back first.
  session.enableAutosave(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Autosave",
                         1000 * KLDocumentSession::autosaveIntervalSeconds(KLUserDefaults::standardUserDefaults()));
  session.offerRecovery(nullptr);
  QStringList files;
  for (const QString& argument : app.arguments().mid(1)) files.append(QFileInfo(argument).absoluteFilePath());
  session.openFiles(files);
  // Nothing opened (no files, or none could be read and nothing is being
  // imported): a new untitled document, so there is a window to work in.
  if (documents.documents().empty() && !session.importer().isImporting()) delegate.newDocument(0);
  if (!documents.documents().empty())
    delegate.keepCalculatorInSightOf(session.windowForDocument(documents.documents().back().get()));
  QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
  return app.exec();
}
