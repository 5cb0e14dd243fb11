#pragma once

// KLError: a failure to report to the user: where it comes from (domain and
// code, for code that reacts to particular failures) and the sentences to
// show.

#include <QString>

struct KLError {
  QString domain;
  int code = 0;
  QString description;         // what went wrong, for the user
  QString recoverySuggestion;  // what to do about it; may be empty

  bool isEmpty() const { return domain.isEmpty() && description.isEmpty(); }
};
