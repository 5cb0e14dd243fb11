#pragma once

// KLImages: the window's button artwork, by name.
//
// imageNamed() gives the same icon (same cacheKey) for a name every time, so
// that a button's image can be compared with a named one. Known names:
// "KLDurationOnButton", "KLDurationOffButton", "KLRippleOnButton",
// "KLRippleOffButton", "KLAddButton", "KLRemoveButton"; any other name gives
// a null icon. The artwork is drawn, so it is sharp at every scale.

#include <QIcon>
#include <QString>

class KLImages {
 public:
  static QIcon imageNamed(const QString& name);
};
