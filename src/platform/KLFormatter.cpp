/*
 * Lets every edit stand unless a subclass overrides the check.
 */
#include "KLFormatter.h"

KLPartialString KLFormatter::isPartialStringValid(const QString&, KLTextRange, const QString&, KLTextRange) const {
  return KLPartialString::accept();
}

