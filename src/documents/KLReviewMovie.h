#pragma once

// KLReviewMovie: where the review copy of the cut that a notes document
// plays beside its notes is, as the notes file keeps it.
//
// The document holds the movie's path absolute and cleaned (empty: no
// movie). In the notes file it is the optional dictionary "ReviewMovie":
//   RelativePath   the path from the folder of the file written
//                  ("../Review/cut.mov"), so that a document and its movie
//                  moved together (another disk, another machine) still meet
//   AbsolutePath   the path when written, for a document moved alone
// Readers that do not know the key pass over it; files without it have no
// movie.
//
// - relativePath(path, folder): RelativePath for a file written in `folder`.
// - resolved(relative, absolute, folder): the file RelativePath names from
//   `folder` when it is there, else AbsolutePath's when it is there, else
//   whichever was given (relative first), so that the window can say which
//   movie is missing. Always an absolute local path, or empty: an
//   AbsolutePath that is not absolute (a URL) is not taken, so that a file
//   cannot make the player fetch or run anything but a local file.

#include <QString>

namespace KLReviewMovie {

QString relativePath(const QString& path, const QString& folder);
QString resolved(const QString& relative, const QString& absolute, const QString& folder);

}  // namespace KLReviewMovie
