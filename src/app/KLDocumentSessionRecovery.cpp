// KLDocumentSession: autosave and recovery (KLDocumentSession.h).

#include "KLDocumentSession.h"

#include "KLBundle.h"
#include "KLDocumentWindowFrame.h"
#include "KLExportAccessoryView.h"
#include "platform/KLUserDefaultsController.h"
#include "KLSettingsAccessoryView.h"
#include "report/KLReportPrinter.h"
#include "widgets/KLWindowCommands.h"

#include <QPrinter>
#include "KLImportProgressWindow.h"
#include "KLPanels.h"
#include "documents/KLDocumentTypes.h"
#include "documents/KLEditorNotesDocument.h"
#include "interchange/KLEditorNotesImporter.h"
#include "documents/KLSceneTimingsDocument.h"
#include "windows/notes/KLEditorNotesWindowController.h"
#include "windows/scenes/KLSceneTimingsWindowController.h"
#include "platform/KLLog.h"
#include "platform/KLUserDefaults.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QLocale>
#include <QTimer>

// Autosave and recovery

void KLDocumentSession::enableAutosave(const QString& folder, int intervalMs) {
  autosave_ = std::make_unique<KLAutosaveStore>(folder);
  if (!autosave_->isHeld()) setAutosaveProblem(autosave_->lockProblem());
  autosaveTimer_.setInterval(intervalMs);
  connect(&autosaveTimer_, &QTimer::timeout, this, &KLDocumentSession::autosaveNow, Qt::UniqueConnection);
  autosaveTimer_.start();
}

void KLDocumentSession::forgetAutosave(const KLPlatformDocument* document) {
  if (autosave_) autosave_->remove(*document);
  autosavedStates_.erase(document);
  forgetRecoveredCopy(document);
}

void KLDocumentSession::forgetRecoveredCopy(const KLPlatformDocument* document) {
  const auto recovered = recoveredCopies_.find(document);
  if (recovered == recoveredCopies_.end()) return;
  KLAutosaveStore::forgetRecovered(recovered->second);
  recoveredCopies_.erase(recovered);
}

void KLDocumentSession::autosaveNow() {
  if (!autosave_) return;
  // The copies are written on the store's own thread, one at a time: a
  // round still being written is let finish, and this one comes as soon as
  // it has (not an interval later: the work waiting may be a minute old by
  // then).
  if (autosave_->isWriting()) {
    autosaveAgain_ = true;
    return;
  }
  autosaveAgain_ = false;
  for (const auto& document : documents_.documents()) {
    // Typing not yet committed is kept too, without ending the edit.
    const KLWindowCommands* window = windowControllerForDocument(document.get());
    const std::optional<KLPendingEdit> pending = window ? window->pendingEdit() : std::nullopt;
    if (!document->isDocumentEdited() && !pending) {
      if (autosave_->hasCopy(*document)) forgetAutosave(document.get());
      continue;
    }
    const std::uint64_t state = document->undoManager().stateId();
    const auto written = autosavedStates_.find(document.get());
    if (!pending && written != autosavedStates_.end() && written->second == state && autosave_->hasCopy(*document))
      continue;
    const KLPlatformDocument* copied = document.get();
    autosave_->saveInBackground(*document, pending ? &*pending : nullptr,
                                [this, copied, state](bool copiedWhole, const KLError& error) {
                                  if (!copiedWhole) {
                                    // Tried again at the next interval; the last good copy stays.
                                    setAutosaveProblem(error.description);
                                    return;
                                  }
                                  // A copy given up meanwhile (saved, closed) is not one.
                                  if (autosave_->hasCopy(*copied)) {
                                    autosavedStates_[copied] = state;
                                    forgetRecoveredCopy(copied);  // this copy holds the recovered work now
                                  }
                                  if (autosave_->isHeld()) setAutosaveProblem({});
                                  if (autosaveAgain_) {
                                    QTimer::singleShot(0, this, [this] {
                                      if (autosaveAgain_ && autosave_ && !autosave_->isWriting()) autosaveNow();
                                    });
                                  }
                                });
  }
}

void KLDocumentSession::setAutosaveProblem(const QString& problem) {
  if (problem == autosaveProblem_) return;
  const bool started = autosaveProblem_.isEmpty();
  autosaveProblem_ = problem;
  if (!problem.isEmpty() && started) KLLog(QStringLiteral("KLDocumentSession: unsaved work is not kept aside: %1").arg(problem));
  Q_EMIT autosaveProblemChanged(problem);
}

std::shared_ptr<KLPlatformDocument> KLDocumentSession::openRecovered(const KLAutosaveStore::Entry& entry, QWidget* parent) {
  KLError error;
  std::shared_ptr<KLPlatformDocument> document = documents_.makeUntitledDocumentOfType(entry.typeName, &error);
  if (document && !document->readFromFile(entry.contentsPath, entry.typeName, &error)) document.reset();
  if (!document) {
    presentError(parent, QStringLiteral("The recovered document %1 could not be opened.").arg(quoted(entry.displayName)),
                 error.description + QStringLiteral("\nIts copy stays in %1.").arg(QDir::toNativeSeparators(entry.folder)));
    return nullptr;
  }
  if (!entry.originalPath.isEmpty()) {
    // Saving goes to the document's own file, asking first if that changed
    // since the copy was made (someone may have saved it meanwhile).
    document->setFileURL(entry.originalPath);
    if (!KLAutosaveStore::originalChanged(entry)) {
      document->noteFileOnDisk();
    } else {
      document->noteFileStamp(entry.originalStamp.value_or(KLPlatformDocument::FileStamp{}));
      // The recovery question said so already: the window does not offer to
      // revert to that version (which would lose the recovered work); Save
      // still asks before replacing it.
      noteRevisionAsked(document.get());
    }
    document->updateChangeCount(KLChangeCount::Done);
  } else {
    // A document never saved keeps the name it had ("Untitled 3").
    document->setUntitledName(entry.displayName);
    document->updateChangeCount(KLChangeCount::ReadOtherContents);
  }
  documents_.addDocument(document);
  showWindowFor(document.get());
  // Kept safe in this run's store before the old copy goes; until then (a
  // full disk) the old copy stays.
  if (autosave_ && autosave_->save(*document, &error)) {
    autosavedStates_[document.get()] = document->undoManager().stateId();
    KLAutosaveStore::forgetRecovered(entry);
  } else {
    recoveredCopies_[document.get()] = entry;
    if (autosave_) setAutosaveProblem(error.description);
  }
  return document;
}

int KLDocumentSession::offerRecovery(QWidget* parent) {
  if (!autosave_) return 0;
  const std::vector<KLAutosaveStore::Entry> entries = autosave_->recoverable();
  if (entries.empty()) return 0;
  QStringList lines;
  bool anyChanged = false;
  for (const KLAutosaveStore::Entry& entry : entries) {
    const bool changed = KLAutosaveStore::originalChanged(entry);
    anyChanged = anyChanged || changed;
    lines.append(QStringLiteral("%1 (%2, changes of %3)%4")
                     .arg(entry.displayName,
                          entry.originalPath.isEmpty() ? QStringLiteral("never saved") : QDir::toNativeSeparators(entry.originalPath),
                          QLocale().toString(entry.written.toLocalTime(), QLocale::ShortFormat),
                          changed ? QStringLiteral(": its file has been changed since, by another application or "
                                                   "another person")
                                  : QString()));
  }
  KLAlert alert;
  alert.messageText = entries.size() == 1
                          ? QStringLiteral("Kinoloom ended without saving the changes to a document. Do you want to open it?")
                          : QStringLiteral("Kinoloom ended without saving the changes to %1 documents. Do you want to open them?").arg(entries.size());
  alert.informativeText = lines.join(QLatin1Char('\n')) +
                          QStringLiteral("\n\nOpened documents show the recovered changes, not yet saved. "
                                         "Not Now keeps them for the next launch; Discard deletes the changes.") +
                          (anyChanged ? QStringLiteral(" Saving a document whose file has changed asks before it "
                                                       "replaces the other version.")
                                      : QString());
  alert.buttons = {QStringLiteral("Open"), QStringLiteral("Not Now"), QStringLiteral("Discard")};
  alert.style = KLAlert::Warning;
  const int button = panels_.runAlert(parent, alert).button;
  int opened = 0;
  for (const KLAutosaveStore::Entry& entry : entries) {
    if (button == KLPanels::kFirstButton) {
      if (openRecovered(entry, parent)) ++opened;
    } else if (button == KLPanels::kThirdButton) {
      KLAutosaveStore::forgetRecovered(entry);
    }
  }
  return opened;
}

int KLDocumentSession::autosaveIntervalSeconds(const KLUserDefaults& defaults) {
  const QString key = QStringLiteral("KLAutosaveIntervalSeconds");
  const QVariant stored = defaults.objectForKey(key);
  if (!stored.isValid()) return kDefaultAutosaveSeconds;
  // Settings files keep numbers as text: "45" is as good as 45, "2.5" is not.
  bool whole = false;
  const qlonglong seconds = stored.toString().toLongLong(&whole);
  if (whole && seconds >= 1 && seconds <= 86400) return int(seconds);
  KLLog(QStringLiteral("KLDocumentSession: the setting %1 is \"%2\", not a whole number of seconds from 1 to 86400; "
                       "%3 is used")
            .arg(key, stored.toString())
            .arg(kDefaultAutosaveSeconds));
  return kDefaultAutosaveSeconds;
}
