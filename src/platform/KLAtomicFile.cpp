/*
 * Works as a write-only Qt device whose bytes reach the target's path only in commit(). The calls
 * run open, write, commit: open() settles the real target, the permissions and whether a named
 * temporary file is needed, and commit() picks its link or rename steps from that and from mode_.
 * A failed write sets failed_ through fail(), after which further writes are refused and commit()
 * gives up without touching the target. discard() is the shared way out, releasing the descriptor
 * and any temporary name.
 */
#include "KLAtomicFile.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray local(const QString& path) { return QFile::encodeName(path); }

// close() may overwrite errno, so the earlier value is put back for whoever reports it.
int closeKeepingErrno(int fd) {
  const int saved = errno;
  const int result = ::close(fd);
  errno = saved;
  return result;
}

// A name in `folder` nobody uses, for the moment between link and rename.
QString hiddenSibling(const QString& target) {
  const QFileInfo info(target);
  // A random 32-bit number is padded to eight hex digits: 42 for report.txt gives
  // .report.txt.0000002a.tmp. Nothing checks that the name is free, so callers try another on
  // EEXIST. Staying in the target's folder keeps the later rename within one file system.
  return info.dir().filePath(QStringLiteral(".%1.%2.tmp").arg(info.fileName()).arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0')));
}

}  // namespace

KLAtomicFile::KLAtomicFile(const QString& path, Mode mode) : path_(path), mode_(mode) {}

KLAtomicFile::~KLAtomicFile() { discard(); }

QString KLAtomicFile::describeError(int code) {
  switch (code) {
    case ENOSPC: return QStringLiteral("the disk is full");
    case EDQUOT: return QStringLiteral("the disk quota is used up");
    case EROFS: return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM: return QStringLiteral("permission denied");
    case ENOENT: return QStringLiteral("the folder does not exist");
    case EEXIST: return QStringLiteral("the file exists");
    case EIO: return QStringLiteral("the disk could not be written (input/output error)");
    case EFBIG: return QStringLiteral("the file would be larger than the size limit allows");
    default: return QString::fromLocal8Bit(std::strerror(code));
  }
}

// Records the error and returns false for the caller to pass on; releasing the file is left to
// discard().
bool KLAtomicFile::fail(int code, const QString& what) {
  failed_ = true;
  setErrorString(what.isEmpty() ? describeError(code) : what);
  return false;
}

void KLAtomicFile::setMaximumSize(qint64 bytes, const QString& message) {
  // A negative limit means none.
  maximumSize_ = bytes;
  maximumSizeMessage_ = message;
}

bool KLAtomicFile::open(OpenMode mode) {
  if (isOpen() || (mode & ~(WriteOnly | Truncate)) != 0 || !(mode & WriteOnly)) return fail(EINVAL, QStringLiteral("the file can only be opened once, for writing"));
  failed_ = false;
  written_ = 0;
  target_ = path_;
  const QFileInfo link(path_);
  if (link.isSymLink()) target_ = link.symLinkTarget();

  struct stat existing {};
  const bool exists = ::stat(local(target_).constData(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return fail(EINVAL, QStringLiteral("it is not a regular file"));
  // This is only an early answer: the target may still appear before commit(), where the link
  // decides.
  if (exists && mode_ == Mode::CreateNew) return fail(EEXIST);

  const QByteArray folder = local(QFileInfo(target_).absolutePath());
  fd_ = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  // These codes mean that O_TMPFILE itself is not supported. Others, such as a full disk, would
  // stop a named file as well and are reported as they are.
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No nameless files here: a hidden file beside the target instead.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
      tempPath_ = hiddenSibling(target_);
      fd_ = ::open(local(tempPath_).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    // No file was made under this name, so discard() must not unlink it.
    if (fd_ < 0) tempPath_.clear();
  }
  if (fd_ < 0) {
    const int code = errno;
    // A folder that is there but takes no new files (/proc, /sys) is not a
    // missing one.
    struct stat place {};
    if (code == ENOENT && ::stat(folder.constData(), &place) == 0 && S_ISDIR(place.st_mode))
      return fail(code, QStringLiteral("the folder %1 does not take new files").arg(QFileInfo(target_).absolutePath()));
    return fail(code);
  }
  // The mask drops the file type bits, so 0100644 becomes 0644. fchmod() ignores the umask, unlike
  // the mode given to open().
  if (exists && ::fchmod(fd_, existing.st_mode & 07777) != 0) {
    fail(errno);
    discard();
    return false;
  }
  // Unbuffered, so that each write reaches writeData() at once and no bytes wait in Qt when
  // commit() flushes the descriptor.
  return QIODevice::open(mode | Unbuffered);
}

qint64 KLAtomicFile::writeData(const char* data, qint64 size) {
  if (fd_ < 0 || failed_) return -1;
  // A block that would cross the limit is refused whole: with a limit of 100 and 90 written, 10
  // more bytes pass and 11 fail.
  if (maximumSize_ >= 0 && written_ + size > maximumSize_) {
    fail(EFBIG, maximumSizeMessage_);
    return -1;
  }
  qint64 done = 0;
  // write() may take fewer bytes than asked or be interrupted by a signal, so the rest is offered
  // again.
  while (done < size) {
    const ssize_t result = ::write(fd_, data + done, static_cast<size_t>(size - done));
    if (result < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return -1;
    }
    done += result;
  }
  written_ += done;
  return done;
}

bool KLAtomicFile::commit() {
  if (fd_ < 0) return fail(EBADF, errorString().isEmpty() ? QStringLiteral("the file is not open") : errorString());
  if (failed_) {
    // discard() closes the device, which resets Qt's error string, so the message is carried
    // across.
    const QString message = errorString();
    discard();
    setErrorString(message);
    return false;
  }
  // Ends only the device's open state; fd_ stays open for the flush and the link. Flushing comes
  // before naming, or a power cut could leave the name on missing data.
  QIODevice::close();
  if (::fsync(fd_) != 0) {
    fail(errno);
    discard();
    return false;
  }
  // The file's name: given in one step, so the target is never half written.
  int error = 0;
  if (tempPath_.isEmpty()) {
    // A nameless file is reached through its descriptor's entry in /proc, which linkat() follows
    // to the file itself.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
    if (mode_ == Mode::CreateNew) {
      if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, local(target_).constData(), AT_SYMLINK_FOLLOW) != 0) error = errno;
    } else {
      // linkat() cannot replace an existing file, so the data first gets a hidden name, which
      // rename() then moves over the target.
      QString named;
      for (int attempt = 0; attempt < 16; ++attempt) {
        named = hiddenSibling(target_);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, local(named).constData(), AT_SYMLINK_FOLLOW) == 0) {
          error = 0;
          break;
        }
        error = errno;
        if (error != EEXIST) break;
      }
      if (error == 0 && ::rename(local(named).constData(), local(target_).constData()) != 0) {
        error = errno;
        ::unlink(local(named).constData());
      }
    }
  } else if (mode_ == Mode::CreateNew) {
    // After a successful link the file has two names, so the temporary one goes either way.
    if (::link(local(tempPath_).constData(), local(target_).constData()) != 0) error = errno;
    ::unlink(local(tempPath_).constData());
    tempPath_.clear();
  } else {
    // On failure tempPath_ stays set, so that discard() removes the file.
    if (::rename(local(tempPath_).constData(), local(target_).constData()) != 0) error = errno;
    else tempPath_.clear();
  }
  if (error != 0) {
    fail(error);
    discard();
    return false;
  }
  closeKeepingErrno(fd_);
  fd_ = -1;
  // The new name is in the folder; flush the folder so it stays there.
  const int folder = ::open(local(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The result stays true whatever happens here, as the file already has its name.
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void KLAtomicFile::cancelWriting() { discard(); }

// Each step checks and resets its own state, so repeated calls, or the destructor after a commit,
// find nothing to do. Closing a nameless file is enough to remove it; a named one needs the
// unlink.
void KLAtomicFile::discard() {
  if (isOpen()) QIODevice::close();
  if (fd_ >= 0) {
    closeKeepingErrno(fd_);
    fd_ = -1;
  }
  if (!tempPath_.isEmpty()) {
    ::unlink(local(tempPath_).constData());
    tempPath_.clear();
  }
}
