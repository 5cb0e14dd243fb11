#pragma once

// KLEditorNotesImporter: Final Cut Pro XML (xmeml) sequences into new
// editor-notes documents.
//
// startImport(path) asks the document controller for an untitled
// editor-notes document, parses the file on a thread of its own and counts
// the file's lines meanwhile (totalLines() is known when it returns). The
// thread builds plain values and notes nobody observes; the document itself
// is changed on the main thread only, in one hand-over at the end. The
// sequence's name becomes the program name, its timecode the program start;
// every generator item becomes a note: its start and end (frames from the
// sequence start; -1 gives 00:00:00:00) the program in and out points, its
// first name the element type ("Text" until named), the value of its
// "str" parameter the description, carriage returns turned into spaces. A
// generator with neither a name nor a text is no note.
// Paths are compared whole, so only a sequence that is the root's direct
// child gives the program name and start; its name, rate and timecode count
// wherever they stand among its children (some writers put the timecode
// after the media): times are kept as frame counts and placed once the
// whole file is read. The program start is the sequence timecode; without
// one, frame 0 of the sequence's rate, non-drop; without either, the
// document's default start, with a warning.
//
// Frame counts must be whole numbers within kMaxFrames either way ("1e9",
// "0x10" and "12.5" are refused, with the element and the line). Timecodes
// that pass 24 hours of labels wrap to 00:00:00:00, as editing systems
// count, with a warning naming the first note that wrapped. An import of
// more than kMaxNotes notes, or of a file larger than kMaxFileSize, is
// refused. warnings() gives what the finished import could not take as it
// stood.
//
// While it runs, the importer reports the file name, the last text found
// (statusChanged, "KIND (TEXT)", at most every 50 ms), the current line
// (currentLine(), safe to read at any time) and the total lines. When the parse ends, the document gets the program
// name, start and notes, counts as unsaved contents read from elsewhere and
// is handed to the caller (finished); adding it to the open documents and
// showing it is the caller's job. A parse error or a file
// that cannot be read ends the import instead: the partly filled document is
// dropped and failed() says why, with the file, the line and the parser's
// words. With refusesEmptyImports() on, a file without any text generator
// fails too, rather than giving an empty document (a user who imports expects
// notes; an empty window would look like an import that lost them).
//
// cancel() abandons the import: nothing is handed over. A new startImport() during
// an import supersedes it the same way. An abandoned parse may still be
// running; it holds its own document, and nothing it reports afterwards is
// heard. The destructor stops and waits for every parse.
//
// Markers (importOptions().markers, off unless asked for): every marker of
// the sequence (a direct child of the root's sequence) and every marker of a
// clip or generator item becomes a note too: its name the element type, its
// comment the description (line breaks kept; a
// name or comment of white space with a line break, an indented empty
// element, counts as none; spaces alone are kept), its in and out the program in
// and out points (out -1: none). Sequence markers count from the sequence
// start; an item's marker counts in the item's media, so it is placed at the
// item's start plus its distance from the item's in point, and only markers
// within the part of the media the item uses are taken. Marker notes follow
// the generator notes, in the order of the file. With textGenerators off,
// generator items give no notes (their markers still count).
//
// The file is read by KLXmemlReader: no external entity, DTD or network
// access; entity declarations and nesting deeper than kMaxDepth are refused.
// Memory grows with the notes built, not with the file: the file is read in
// blocks.
//
// Use from the main thread (a thread with an event loop).

#include "KLImportedProgram.h"
#include "KLXmemlReader.h"
#include "documents/KLEditorNotesDocument.h"
#include "platform/KLDocumentController.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(std::shared_ptr<KLEditorNotesDocument>)

class KLEditorNotesImporter : public QObject {
  Q_OBJECT

 public:
  // What an import takes at most (KLXmemlReader): nesting, notes
  // (generators and markers), frames of any count and bytes of the file.
  static constexpr int kMaxDepth = KLXmemlReader::kMaxDepth;
  static constexpr qint64 kMaxNotes = KLXmemlReader::kMaxNotes;
  static constexpr qint64 kMaxFrames = KLXmemlReader::kMaxFrames;
  static constexpr qint64 kMaxFileSize = KLXmemlReader::kMaxFileSize;

  explicit KLEditorNotesImporter(KLDocumentController& documents, QObject* parent = nullptr);
  ~KLEditorNotesImporter() override;

  // Starts importing; a running import is superseded. False (and failed())
  // when no document can be made.
  bool startImport(const QString& path);
  void cancel();

  bool isImporting() const { return current_ != nullptr; }
  // Whether any parse, the current one or an abandoned one, has not ended.
  bool isParsing() const { return !running_.empty(); }
  const KLImportOptions& importOptions() const { return options_; }
  // For the imports started from now on.
  void setImportOptions(const KLImportOptions& options) { options_ = options; }
  bool refusesEmptyImports() const { return refusesEmptyImports_; }
  void setRefusesEmptyImports(bool refuses) { refusesEmptyImports_ = refuses; }
  QString fileName() const;
  // "Importing NAME..." and the last text found.
  QString mainStatusText() const;
  QString statusText() const { return status_; }
  qint64 totalLines() const;
  qint64 currentLine() const;
  // What the import that finished last could not take as it stood; read it
  // when finished() is emitted.
  const QStringList& warnings() const { return warnings_; }

  // Reads a file as an import does, on the calling thread and without a
  // document: false with the reason when it cannot. `program.start` holds
  // the default start on entry.
  static bool readProgram(const QString& path, KLImportedProgram& program, QString* error,
                          const KLImportOptions& options = {});

  // The number of line feeds in a file; 0 when it cannot be read.
  static qint64 countLines(const QString& path);

 Q_SIGNALS:
  void statusChanged(const QString& text);
  void finished(const std::shared_ptr<KLEditorNotesDocument>& document);
  void failed(const QString& message);
  void cancelled();

 private:
  struct Parse;
  void deliverStatus(const std::shared_ptr<Parse>& parse);
  void deliverEnd(const std::shared_ptr<Parse>& parse);
  void abandon(const std::shared_ptr<Parse>& parse);
  std::shared_ptr<Parse> parseWithSerial(std::uint64_t serial) const;

  KLDocumentController& documents_;
  std::shared_ptr<Parse> current_;
  std::vector<std::shared_ptr<Parse>> running_;  // every parse whose thread may still run
  std::uint64_t serial_ = 0;
  QString status_;
  QStringList warnings_;
  bool refusesEmptyImports_ = false;
  KLImportOptions options_;
};
