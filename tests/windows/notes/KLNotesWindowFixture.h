#pragma once

// An editor-notes document with its window, loaded but not shown, for the
// window tests. Notes are given as in and out timecode texts, kind and
// description, in the document's format.

#include "documents/KLEditorNotesDocument.h"
#include "windows/notes/KLEditorNotesWindowController.h"
#include "widgets/KLTableView.h"
#include "platform/KLUndoManager.h"
#include "platform/KLUserDefaultsController.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>
#include <QLabel>

#include <memory>

struct KLNoteRow {
  const char* in;
  const char* out;
  const char* kind = "";
  const char* title = "";
};

inline KLTimecode klFormat(std::uint8_t rate, bool ntsc = false, bool df = false) {
  return KLTimecode::timecodeWithHour(0, 0, 0, 0, rate, ntsc, df);
}

inline KLTimecode klTC(const char* text, const KLTimecode& format) {
  return *KLTimecode::timecodeWithString(std::string_view(text), format.tcRate(), format.ntsc(), format.dropFrame());
}

inline QString klText(const std::optional<KLTimecode>& tc) {
  return tc ? QString::fromStdString(tc->stringValue()) : QStringLiteral("(none)");
}

class KLNotesWindowFixture {
 public:
  explicit KLNotesWindowFixture(const KLTimecode& format, std::initializer_list<KLNoteRow> notes = {},
                                const char* start = "01:00:00:00")
      : document(std::make_shared<KLEditorNotesDocument>()) {
    document->setProgramStartTC(klTC(start, format));
    for (const KLNoteRow& row : notes) {
      auto note = std::make_shared<KLEditorNote>();
      note->setPgmInTC(klTC(row.in, format));
      note->setPgmOutTC(klTC(row.out, format));
      note->setElementType(row.kind);
      note->setTitle(row.title);
      document->appendEditorNote(note);
    }
    controller = std::make_shared<KLEditorNotesWindowController>();
    controller->setDocument(document.get());
    controller->window();
  }

  KLNotesWindowFixture(KLNotesWindowFixture&&) = default;

  ~KLNotesWindowFixture() {
    if (!document) return;
    controller->setDocument(nullptr);
    KLUserDefaultsController::sharedUserDefaultsController().revertToInitialValues();
  }

  KLUndoManager& undo() const { return document->undoManager(); }
  KLTableView& table() const { return *controller->notesTableView(); }
  KLArrayTableModel& model() const { return *controller->notesTableModel(); }
  // The note at position i of the document's list.
  KLEditorNote& note(qsizetype i) const { return *document->editorNotes().at(i); }

  int column(const char* identifier) const { return model().columnWithIdentifier(identifier); }
  // The net duration as the window shows it once the gesture's events are
  // over (the total follows a gesture once, after it).
  QString total() const {
    QCoreApplication::processEvents();
    return controller->totalDurationLabel()->text();
  }
  QString cell(int row, const char* identifier) const {
    return model().data(model().index(row, column(identifier))).toString();
  }
  // A user's edit of one cell, as one gesture.
  bool edit(int row, const char* identifier, const QString& text) {
    const bool ok = model().setData(model().index(row, column(identifier)), text, Qt::EditRole);
    undo().endEventGroup();
    return ok;
  }

  static void setSetting(const char* key, bool on) {
    KLUserDefaultsController::sharedUserDefaultsController().setValueForSetting(on, QString::fromLatin1(key));
  }

  std::shared_ptr<KLEditorNotesDocument> document;
  std::shared_ptr<KLEditorNotesWindowController> controller;
};

// Waits until the window has read its review movie, which it reads on a
// thread of its own.
inline void klWaitForMovie(KLNotesWindowFixture& window) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.controller->isOpeningMovie(); }, 30000));
}
