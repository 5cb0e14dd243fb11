#pragma once

// KLFileStamp: what identifies a file on disk between two looks at it: that
// it exists, its size, its modification time (nanoseconds), its device and
// inode. Equal stamps: the same file, unchanged as far as the file system
// tells.

#include <QtGlobal>

struct KLFileStamp {
  bool exists = false;
  qint64 size = 0;
  qint64 modified = 0;  // nanoseconds
  quint64 device = 0;
  quint64 inode = 0;
  friend bool operator==(const KLFileStamp&, const KLFileStamp&) = default;
};
