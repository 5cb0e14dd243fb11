#pragma once

// KLDocument: what both document kinds share: the program name and
// description their files carry, the export settings, and writing exported
// files.
//
// Settings registered when the first document is made:
//   KLExportExcelCompatibleText (true): cells quoted for spreadsheets;
//   KLExportShownNotesOnly (true): Export writes only the rows shown;
//   KLExportNotesScope (2, shown): the notes the exports to other tools write;
//   KLImportTextGenerators (true), KLImportMarkers (false): what an import
//   turns into notes.
// Both are read through the shared user-defaults controller, so a value just
// changed in the export panel counts.
//
// Each kind makes the tab-delimited text of the rows it is given;
// writeFileAtomically() writes an export (as UTF-8 without a byte-order mark
// for text).
//
// Files fail with one error: domain "NSOSStatusErrorDomain", code -4, and a
// sentence for the user naming the file and what is wrong.

#include "KLItemScope.h"
#include "platform/KLListEdits.h"
#include "platform/KLPlatformDocument.h"
#include "platform/KLPropertyList.h"
#include "timecode/KLTimecode.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

class KLDocument : public KLPlatformDocument {
 public:
  static inline const QString kFileErrorDomain = QStringLiteral("NSOSStatusErrorDomain");
  static constexpr int kFileErrorCode = -4;

  // The keys both kinds of document have.
  struct Keys {
    static inline const QString programName = QStringLiteral("programName");
    static inline const QString programDescrip = QStringLiteral("programDescrip");
  };

  KLDocument();
  const KLClassDescription& classDescription() const override;
  virtual QString className() const { return QStringLiteral("KLDocument"); }

  QString programName() const { return programName_; }
  void setProgramName(const QString& name);
  QString programDescrip() const { return programDescrip_; }
  void setProgramDescrip(const QString& text);

  static bool exportExcelFormattedText();
  static bool exportShownNotesOnly();
  static void registerDefaults();

  // The scope Export uses: the rows shown, or all rows (KLExportShownNotesOnly).
  static KLItemScope exportScope();
  // The notes the exports to other tools write (KLExportNotesScope: all,
  // shown or selected; shown when unset or unknown).
  static KLItemScope notesExportScope();
  // The rows of the PDF report ("KLExportPdfScope"; shown when unset).
  static KLItemScope pdfExportScope();
  static KLItemScope scopeSetting(const QString& key);
  // KLDefaultNoteLengthSeconds, from 0.1 to 60; out of range (logged) or
  // unset, 2.
  static double defaultNoteLengthSeconds();
  // A length in seconds as frames of `format`'s rate (23.98 counts 24000
  // frames in 1001 seconds), clamped to the note lengths allowed, at least
  // one frame.
  static std::int32_t framesForSeconds(double seconds, const KLTimecode& format);
  static constexpr double kDefaultNoteLengthSeconds = 2.0;
  static constexpr double kMinNoteLengthSeconds = 0.1;
  static constexpr double kMaxNoteLengthSeconds = 60.0;
  // Writes `data` to `path` atomically: the file is replaced only once the
  // whole of it is written; on failure the file error.
  static bool writeFileAtomically(const QString& path, const QByteArray& data, KLError* error);

  // The file error for `path` with a reason.
  static KLError fileError(const QString& path, const QString& reason, bool reading);

  KLDocumentWrite snapshotForWriting(const KLPendingEdit* pending) const override;

 protected:
  // `record`, or a copy of it with `pending` applied when the edit is one of
  // its fields (the copy is kept in `copy`).
  template <class T>
  static const T& withPendingEdit(const T& record, const KLPendingEdit* pending, std::shared_ptr<T>& copy) {
    if (!pending || pending->object != &record) return record;
    copy = duplicateRecord(record);
    copy->setValueForKeyPath(pending->value, pending->key);
    return *copy;
  }
  // A new record with the stored values a user edits of `record`.
  template <class T>
  static std::shared_ptr<T> duplicateRecord(const T& record) {
    auto copy = std::make_shared<T>();
    for (const QString& key : T::editableKeys()) copy->setValueForKeyPath(record.valueForKeyPath(key), key);
    return copy;
  }
  // The document's own field `key` as `pending` would make it, if it is its.
  std::optional<QVariant> pendingValue(const KLPendingEdit* pending, const QString& key) const {
    if (pending && pending->object == this && pending->key == key) return pending->value;
    return std::nullopt;
  }

  // Writes `root` to `path` in the document's save mode; on failure the
  // file error.
  bool writePropertyList(const KLPropertyListDictionary& root, const QString& path, KLError* error) const;
  // The document's property list (with `pending` committed), made later by
  // the function returned, on any thread: what snapshotForWriting() writes.
  // A kind with few records builds the list now; one with many keeps copies
  // of the records' values and builds the list when called.
  virtual std::function<KLPropertyListDictionary(const QString& path)> propertyListLater(
      const KLPendingEdit* pending) const = 0;

  // The positions among `size` rows, ascending, each once.
  static QList<qsizetype> validIndexes(const QList<qsizetype>& indexes, qsizetype size);

  // The changes of a document's list of records (notes, scenes) under `key`,
  // told to observers as a Setting, an Insertion (positions clamped to the
  // list) or a Removal (valid positions only, each once).
  template <class T>
  void setRecords(QStringView key, QList<std::shared_ptr<T>>& list, const QList<std::shared_ptr<T>>& records) {
    changeListForKey(key, KLChangeKind::Setting, {}, KLObjectList(list.begin(), list.end()),
                     KLObjectList(records.begin(), records.end()), [&] { list = records; });
  }
  template <class T>
  void insertRecordsAtIndexes(QStringView key, QList<std::shared_ptr<T>>& list,
                              const QList<std::shared_ptr<T>>& records, const QList<qsizetype>& indexes) {
    changeListForKey(key, KLChangeKind::Insertion, indexes, {}, KLObjectList(records.begin(), records.end()),
                     [&] { KLInsertAtIndexes(list, records, indexes); });
  }
  template <class T>
  void removeRecordsAtIndexes(QStringView key, QList<std::shared_ptr<T>>& list, const QList<qsizetype>& indexes) {
    const QList<qsizetype> sorted = validIndexes(indexes, list.size());
    KLObjectList removed;
    for (const qsizetype index : sorted) removed.append(list[index]);
    changeListForKey(key, KLChangeKind::Removal, sorted, removed, {}, [&] { KLRemoveAtIndexes(list, sorted); });
  }

 private:
  QString programName_;
  QString programDescrip_;
};
