#pragma once

// KLAppearance: how the application looks, chosen in View ▸ Appearance and
// kept in the setting "KLAppearance" ("System", "Light" or "Dark"; unset or
// unknown: System).
//
// System is the desktop's own style and colours. Light and Dark are Qt's
// Fusion style with a light or a dark palette, the same on every desktop:
// edit suites are dim rooms, and their tools are dark. The windows draw
// every colour of their own from the palette (or pick one that reads on
// either), so a change shows at once in every open window.

#include <QString>
#include <QStringList>

namespace KLAppearance {

inline const QString kSettingKey = QStringLiteral("KLAppearance");
inline const QStringList kModes = {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")};

// The mode the setting names.
QString stored();
// Applies `mode` to the application and stores it.
void choose(const QString& mode);
// Applies the stored mode; called once at start, after the application
// object exists (it remembers the desktop's own style first).
void applyStored();
// Whether the application's palette is a dark one now.
bool isDark();

}  // namespace KLAppearance
