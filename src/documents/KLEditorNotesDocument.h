#pragma once

// KLEditorNotesDocument: the editor notes of one program and its start
// timecode, whose format is the native format of every timecode of the
// document.
//
// A new document has no notes, the program name "", no description and the
// program start 01:00:00:00 at 23.98 NDF.
//
// The file (".klnotes") is a property list with a dictionary root:
//   KinoloomAppVersion  string   the writing build's version (read: its leading
//                                number; below 11, a source timecode written
//                                "00:00:00:00" means none)
//   ProgramName, ProgramDescription  strings, left out when unset
//   TimecodeRate, TimecodeNTSC, TimecodeDF  integers: the native format
//   ProgramStartTimecode  timecode text (missing: 01:00:00:00)
//   EditorNotes  array of note dictionaries: tcIn, tcOut (left out when
//                unset), elementName, elementType, description, sourceName,
//                sourceTcIn, sourceTcOut ("" when unset)
// All timecodes are text in the native format. Reading is all or nothing:
// a value of another type than listed, a rate outside 0-255, a program start
// that is not a timecode, or a file that is not a property list with a
// dictionary root leaves the document as it was and gives an error that
// names the file, the key and the note. Note timecodes that do not read as
// timecodes are left unset.
//
// The tab-delimited text has the columns "#", "Pgm TC In", "Pgm TC Out",
// "Duration", "Kind", "Name", "Description", "Source Name", "Src TC In",
// "Src TC Out". With a window, the rows come from its lists by scope and the
// program timecodes are printed by its formatters. Without one, every note in
// the all-notes order (program in point, then duration), with formatters set
// up as a new window sets them up (native format, the two display settings).

#include "KLDocument.h"
#include "KLEditorNote.h"
#include "KLEditorNotesWindow.h"
#include "KLReport.h"
#include "platform/KLPropertyList.h"
#include "timecode/KLTimecodeFormatter.h"

#include <QDateTime>

#include <functional>
#include <memory>

// How program timecodes are printed without a window.
struct KLEditorNotesTextOptions {
  std::optional<KLTimecode> displayFormat;  // nothing: the native format
  bool outIsLastFrame = false;
  bool durationInFrames = false;

  // The display settings as the user set them.
  static KLEditorNotesTextOptions fromUserDefaults();
};

class KLEditorNotesDocument : public KLDocument {
 public:
  using WindowFactory = std::function<std::shared_ptr<KLEditorNotesWindow>()>;

  KLEditorNotesDocument();
  ~KLEditorNotesDocument() override;
  struct Keys : KLDocument::Keys {
    static inline const QString programStartTC = QStringLiteral("programStartTC");
    static inline const QString editorNotes = QStringLiteral("editorNotes");
  };

  const KLClassDescription& classDescription() const override;
  QString className() const override { return QStringLiteral("KLEditorNotesDocument"); }

  const KLTimecode& programStartTC() const { return programStartTC_; }
  void setProgramStartTC(const KLTimecode& tc);

  const KLEditorNoteList& editorNotes() const { return notes_; }
  void setEditorNotes(const KLEditorNoteList& notes);
  void insertEditorNotesAtIndexes(const KLEditorNoteList& notes, const QList<qsizetype>& indexes);
  void removeEditorNotesAtIndexes(const QList<qsizetype>& indexes);
  void appendEditorNote(KLEditorNotePtr note);

  // The document's window, among its window controllers; none without one.
  KLEditorNotesWindow* editorNotesWindowController() const { return windowControllerOfKind<KLEditorNotesWindow>(); }
  // The application tells how its windows are made; without a factory (the
  // command-line tool, tests) a document has no window.
  static void setWindowFactory(WindowFactory factory);
  void makeWindowControllers() override;

  bool readFromFile(const QString& path, const QString& type, KLError* error) override;
  bool writeToFile(const QString& path, const QString& type, KLError* error) const override;

  // The file's contents, for writing elsewhere or comparing.
  KLPropertyListDictionary propertyList() const;

  QString tabDelimitedStringRepresentingItems(KLItemScope scope, bool excel) const override;
  QString tabDelimitedTextWithoutWindow(KLItemScope scope, bool excel, const KLEditorNotesTextOptions& options) const;
  // The notes in the order of the window's list of all notes.
  // The order of the list of all notes, here and in every window: by
  // program in point, then by duration, comparing frame counts; unset
  // values first.
  static const KLSortDescriptors& allNotesOrder();
  KLEditorNoteList notesInAllNotesOrder() const;

  static QStringList columnTitles();

  // The notes of a scope, from the window's lists as the tab-delimited text
  // takes them; without a window every note (nothing is shown or selected).
  KLEditorNoteList notesForScope(KLItemScope scope) const;

  // The printed report of the notes shown, in the given columns (the
  // window's, in its order): with a window its shown notes and its display
  // format; without one every note, in the native format.
  // reportWithoutWindow(): every note in the columns of the tab-delimited
  // text, printed as a new window would with `options`.
  // Details: program, program start, formats, the date `now`, and the
  // summary line with the net duration.
  KLReport report(const QList<KLReport::Column>& columns, const QDateTime& now) const;
  KLReport reportWithoutWindow(const KLEditorNotesTextOptions& options, const QDateTime& now) const;

 private:
  // Every note of the scope, without a window, as a freshly opened window
  // prints it: its cells and its length in the display format (given back in
  // `displayFormat`).
  void eachRowWithoutWindow(KLItemScope scope, const KLEditorNotesTextOptions& options, KLTimecodeFormat* displayFormat,
                            const std::function<void(const QStringList&, const std::optional<KLTimecode>&)>& row) const;
  KLReport reportHeading(qsizetype shown, const KLTimecode& net, const KLTimecodeFormat& display,
                         const QDateTime& now) const;

  KLTimecode programStartTC_;
  KLEditorNoteList notes_;
};

using KLEditorNotesDocumentPtr = std::shared_ptr<KLEditorNotesDocument>;
