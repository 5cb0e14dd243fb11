#pragma once

// KLAtomicFile: writes a file so that a crash, a kill, a power cut or a full
// disk at any moment leaves either the old file or the whole new one.
//
// - The text goes to a file without a name in the target's folder (Linux's
//   O_TMPFILE; where the file system cannot make one, a hidden temporary file
//   beside the target), so a writer killed before commit() leaves nothing.
// - commit() flushes the data to disk, gives the file its name in one step
//   (Replace: a rename over the target; CreateNew: a link that fails when the
//   target exists, so checking and creating cannot be split by another
//   writer), then flushes the folder so the new name survives a power cut.
// - Replacing keeps the permissions of the existing file; a new file gets
//   0666 less the umask. A path that is a symbolic link writes to the file
//   it points to, and the link stays. A target that exists and is not a
//   regular file is refused.
// - setMaximumSize() makes a write past that many bytes fail, so a file
//   larger than its reader accepts is never made.
// - Errors read as sentences a user understands ("the disk is full").
//   Destroying an uncommitted file cancels it: nothing is left behind.

#include <QIODevice>
#include <QString>

class KLAtomicFile : public QIODevice {
 public:
  enum class Mode { Replace, CreateNew };

  explicit KLAtomicFile(const QString& path, Mode mode = Mode::Replace);
  ~KLAtomicFile() override;

  // WriteOnly is the only mode.
  bool open(OpenMode mode) override;
  bool commit();
  void cancelWriting();

  void setMaximumSize(qint64 bytes, const QString& message);
  bool isSequential() const override { return true; }
  QString fileName() const { return path_; }

  // A system error (errno) as text for a user.
  static QString describeError(int code);

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override;

 private:
  bool fail(int code, const QString& what = {});
  void discard();

  QString path_;     // as given
  QString target_;   // the file written, symbolic links followed
  Mode mode_;
  int fd_ = -1;
  QString tempPath_;  // only when the file system cannot make a nameless file
  qint64 written_ = 0;
  qint64 maximumSize_ = -1;
  QString maximumSizeMessage_;
  bool failed_ = false;
};
