#include "KLEditorNotesImporter.h"

#include "KLNotesImport.h"
#include "KLXmemlReader.h"

#include "documents/KLDocumentTypes.h"
#include "KLNotesExport.h"
#include "platform/KLPropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

// One import: its document, its thread, what it has reached.
struct KLEditorNotesImporter::Parse {
  std::uint64_t serial = 0;  // names the parse in calls queued to the main thread
  QString path;
  QString fileName;
  std::shared_ptr<KLEditorNotesDocument> document;  // touched on the main thread only
  KLImportedProgram program;                        // the thread's until it reports the end
  KLImportOptions options;
  qint64 totalLines = 0;
  std::atomic<qint64> line{0};
  std::atomic<bool> stop{false};
  std::thread thread;
  QString error;  // set by the thread before it reports the end; empty on success

  // The last text found, as its kind and its text: formatted on the main
  // thread, only when shown.
  std::mutex statusMutex;
  QString statusKind, statusText;
  bool statusFound = false;
  std::atomic<bool> statusPending{false};
  std::chrono::steady_clock::time_point lastStatusPost{};  // the thread's own
};

namespace {
// Status texts reach the main thread at most this often; the last one is
// delivered with the end of the import.
constexpr auto kStatusInterval = std::chrono::milliseconds(50);

}  // namespace


KLEditorNotesImporter::KLEditorNotesImporter(KLDocumentController& documents, QObject* parent)
    : QObject(parent), documents_(documents) {}

KLEditorNotesImporter::~KLEditorNotesImporter() {
  for (const auto& parse : running_) parse->stop = true;
  for (const auto& parse : running_)
    if (parse->thread.joinable()) parse->thread.join();
}

QString KLEditorNotesImporter::fileName() const { return current_ ? current_->fileName : QString(); }

QString KLEditorNotesImporter::mainStatusText() const {
  return current_ ? tr("Importing %1...").arg(current_->fileName) : QString();
}

qint64 KLEditorNotesImporter::totalLines() const { return current_ ? current_->totalLines : 0; }

qint64 KLEditorNotesImporter::currentLine() const {
  return current_ ? current_->line.load(std::memory_order_relaxed) : 0;
}

namespace {

// Line feeds in a block. Byte counters per lane, summed before they can
// overflow, let the compiler compare and add 32 bytes at a time.
qint64 lineFeedsIn(const char* bytes, qint64 size) {
  constexpr int kLanes = 32;
  constexpr qint64 kRound = 255 * kLanes;  // a lane counts at most 255
  qint64 lines = 0;
  while (size > 0) {
    const qint64 length = std::min(size, kRound);
    std::uint8_t lanes[kLanes] = {};
    qint64 i = 0;
    for (; i + kLanes <= length; i += kLanes)
      for (int lane = 0; lane < kLanes; ++lane) lanes[lane] += bytes[i + lane] == '\n' ? 1 : 0;
    for (int lane = 0; lane < kLanes; ++lane) lines += lanes[lane];
    for (; i < length; ++i) lines += bytes[i] == '\n' ? 1 : 0;
    bytes += length;
    size -= length;
  }
  return lines;
}

}  // namespace

qint64 KLEditorNotesImporter::countLines(const QString& path) {
  QFile file(path);
  if (!KLPropertyList::openRegularFile(file, nullptr)) return 0;
  qint64 lines = 0;
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 got = file.read(block.data(), block.size());
    if (got <= 0) break;
    lines += lineFeedsIn(block.constData(), got);
  }
  return lines;
}

bool KLEditorNotesImporter::startImport(const QString& path) {
  if (current_) abandon(current_);
  current_.reset();

  KLError error;
  auto document = std::dynamic_pointer_cast<KLEditorNotesDocument>(
      documents_.makeUntitledDocumentOfType(KLDocumentTypes::kEditorNotes, &error));
  if (!document) {
    Q_EMIT failed(error.description);
    return false;
  }
  auto parse = std::make_shared<Parse>();
  parse->serial = ++serial_;
  parse->path = path;
  parse->fileName = QFileInfo(path).fileName();
  parse->document = document;
  parse->program.start = document->programStartTC();
  parse->options = options_;
  document->setProgramDescrip(tr("Imported from '%1' by Kinoloom").arg(parse->fileName));
  current_ = parse;
  running_.push_back(parse);
  status_ = options_.markers ? (options_.textGenerators ? tr("Scanning for text generators and markers...")
                                                       : tr("Scanning for markers..."))
                             : tr("Scanning for text generators...");
  Q_EMIT statusChanged(status_);

  // The thread works on its Parse, which stays in running_ until the main
  // thread has joined it. Its reports are queued calls naming the parse by
  // serial; the destructor waits for the thread, so `this` outlives them.
  Parse* work = parse.get();
  const std::uint64_t serial = parse->serial;
  parse->thread = std::thread([this, work, serial] {
    const auto status = [this, work, serial](const QString& kind, const QString& text) {
      {
        std::lock_guard<std::mutex> lock(work->statusMutex);
        work->statusKind = kind;
        work->statusText = text;
        work->statusFound = true;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now - work->lastStatusPost < kStatusInterval) return;
      work->lastStatusPost = now;
      if (!work->statusPending.exchange(true))
        QMetaObject::invokeMethod(this, [this, serial] { deliverStatus(parseWithSerial(serial)); }, Qt::QueuedConnection);
    };
    work->error = KLXmemlReader::readFile(work->path, work->program, work->line, work->stop, status, work->options);
    if (work->error.isEmpty()) KLNotesImport::keepToRules(work->program);
    QMetaObject::invokeMethod(this, [this, serial] { deliverEnd(parseWithSerial(serial)); }, Qt::QueuedConnection);
  });
  // The lines are counted while the parse runs: the count is the main
  // thread's (the parse never reads it) and is there when this returns.
  parse->totalLines = countLines(path);
  return true;
}

std::shared_ptr<KLEditorNotesImporter::Parse> KLEditorNotesImporter::parseWithSerial(std::uint64_t serial) const {
  for (const auto& parse : running_)
    if (parse->serial == serial) return parse;
  return nullptr;
}

void KLEditorNotesImporter::deliverStatus(const std::shared_ptr<Parse>& parse) {
  if (!parse) return;
  parse->statusPending = false;
  if (parse != current_) return;
  QString kind, found;
  {
    std::lock_guard<std::mutex> lock(parse->statusMutex);
    if (!parse->statusFound) return;
    kind = parse->statusKind;
    found = parse->statusText;
  }
  const QString text = QStringLiteral("%1 (%2)").arg(kind, found);
  if (text == status_) return;
  status_ = text;
  Q_EMIT statusChanged(status_);
}

void KLEditorNotesImporter::deliverEnd(const std::shared_ptr<Parse>& parse) {
  if (!parse) return;
  if (parse->thread.joinable()) parse->thread.join();
  std::erase(running_, parse);
  if (parse != current_) return;  // cancelled or superseded: nothing is handed over
  deliverStatus(parse);  // the last text found
  current_.reset();
  warnings_.clear();
  std::shared_ptr<KLEditorNotesDocument> document = std::move(parse->document);
  if (!parse->error.isEmpty()) {
    Q_EMIT failed(tr("The file '%1' could not be imported: %2").arg(parse->fileName, parse->error));
    return;
  }
  if (refusesEmptyImports_ && parse->program.notes.isEmpty()) {
    const QString what = !parse->options.markers ? tr("text generators")
                         : parse->options.textGenerators ? tr("text generators or markers")
                                                         : tr("markers");
    Q_EMIT failed(tr("The file '%1' holds no %2: there are no notes to import.").arg(parse->fileName, what));
    return;
  }
  // The hand-over, on the main thread: the document changes here only.
  KLImportedProgram& program = parse->program;
  warnings_ = program.warnings;
  if (program.name) document->setProgramName(*program.name);
  document->setProgramStartTC(program.start);
  document->setEditorNotes(program.notes);
  document->updateChangeCount(KLChangeCount::ReadOtherContents);
  Q_EMIT finished(document);
}

bool KLEditorNotesImporter::readProgram(const QString& path, KLImportedProgram& program, QString* error,
                                        const KLImportOptions& options) {
  std::atomic<qint64> line{0};
  std::atomic<bool> stop{false};
  const QString reason = KLXmemlReader::readFile(path, program, line, stop, [](const QString&, const QString&) {}, options);
  if (!reason.isEmpty() && error) *error = reason;
  return reason.isEmpty();
}

void KLEditorNotesImporter::abandon(const std::shared_ptr<Parse>& parse) { parse->stop = true; }

void KLEditorNotesImporter::cancel() {
  if (!current_) return;
  abandon(current_);
  current_.reset();
  status_.clear();
  Q_EMIT cancelled();
}
