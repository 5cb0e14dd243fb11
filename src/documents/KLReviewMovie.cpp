/*
 * Converts a movie's path between the form kept in a file and the one used on this machine.
 */
#include "KLReviewMovie.h"

#include <QDir>
#include <QFileInfo>

QString KLReviewMovie::relativePath(const QString& path, const QString& folder) {
  if (path.isEmpty()) return {};
  return QDir(folder).relativeFilePath(path);
}

QString KLReviewMovie::resolved(const QString& relative, const QString& absolute, const QString& folder) {
  const QString fromFolder =
      relative.isEmpty() || folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absoluteFilePath(relative));
  const QString given = QDir::isAbsolutePath(absolute) ? QDir::cleanPath(absolute) : QString();
  // Existence is tested with isFile, so a folder of that name does not count and the absolute path
  // gets its turn.
  if (QDir::isAbsolutePath(fromFolder) && QFileInfo(fromFolder).isFile()) return fromFolder;
  if (!given.isEmpty() && QFileInfo(given).isFile()) return given;
  return QDir::isAbsolutePath(fromFolder) ? fromFolder : given;
}
