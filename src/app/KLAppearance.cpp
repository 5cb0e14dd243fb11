#include "KLAppearance.h"

#include "platform/KLUserDefaults.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

// The desktop's own style, as the application started.
QString& systemStyleName() {
  static QString name;
  return name;
}

QPalette darkPalette() {
  QPalette p;
  const QColor window(45, 45, 48), base(30, 30, 32), alternate(38, 38, 41), text(230, 230, 230), disabled(130, 130, 130);
  const QColor highlight(42, 110, 187);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, alternate);
  p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(56, 56, 60));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(255, 90, 90));
  p.setColor(QPalette::Light, QColor(80, 80, 84));
  p.setColor(QPalette::Midlight, QColor(66, 66, 70));
  p.setColor(QPalette::Mid, QColor(50, 50, 53));
  p.setColor(QPalette::Dark, QColor(22, 22, 24));
  p.setColor(QPalette::Shadow, QColor(10, 10, 10));
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(110, 170, 240));
  p.setColor(QPalette::LinkVisited, QColor(170, 140, 230));
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabled);
  }
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
  return p;
}

void apply(const QString& mode) {
  if (systemStyleName().isEmpty() && QApplication::style()) systemStyleName() = QApplication::style()->name();
  const bool themed = mode == QLatin1String("Light") || mode == QLatin1String("Dark");
  QStyle* style = QStyleFactory::create(themed ? QStringLiteral("Fusion") : systemStyleName());
  if (!style) return;
  QApplication::setStyle(style);
  // System: the desktop's own colours (an empty palette resolves to them).
  QApplication::setPalette(!themed ? QPalette() : mode == QLatin1String("Dark") ? darkPalette() : style->standardPalette());
}

}  // namespace

namespace KLAppearance {

QString stored() {
  const QString mode = KLUserDefaults::standardUserDefaults().objectForKey(kSettingKey).toString();
  return kModes.contains(mode) ? mode : kModes.first();
}

void choose(const QString& mode) {
  const QString chosen = kModes.contains(mode) ? mode : kModes.first();
  KLUserDefaults::standardUserDefaults().setObject(chosen, kSettingKey);
  apply(chosen);
}

void applyStored() {
  if (systemStyleName().isEmpty() && QApplication::style()) systemStyleName() = QApplication::style()->name();
  // As started, the application already has the desktop's look.
  if (stored() != kModes.first()) apply(stored());
}

bool isDark() { return QApplication::palette().color(QPalette::Window).lightness() < 128; }

}  // namespace KLAppearance
