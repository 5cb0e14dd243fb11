#include "KLImages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kWidth = 30;
constexpr int kHeight = 20;

const QColor kOnColor(0, 122, 204);
const QColor kOffColor(140, 140, 140);

QPixmap canvas(qreal scale) {
  QPixmap pixmap(QSize(kWidth, kHeight) * scale);
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A clip between two edit points, with a lock across it: the length is kept.
QPixmap durationImage(bool on, qreal scale) {
  QPixmap pixmap = canvas(scale);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = on ? kOnColor : kOffColor;
  p.setPen(QPen(color, 2));
  p.drawLine(QPointF(4, 3), QPointF(4, 17));
  p.drawLine(QPointF(26, 3), QPointF(26, 17));
  if (on) {
    p.fillRect(QRectF(6, 7, 18, 6), color);
  } else {
    p.setPen(QPen(color, 1.5));
    p.drawRect(QRectF(6.5, 7.5, 17, 5));
  }
  p.setPen(QPen(color, 1.5));
  p.drawLine(QPointF(7, 17), QPointF(23, 17));
  p.drawLine(QPointF(7, 17), QPointF(9.5, 15));
  p.drawLine(QPointF(23, 17), QPointF(20.5, 15));
  return pixmap;
}

// Three clips pushed along by an arrow: later notes move with the edit.
QPixmap rippleImage(bool on, qreal scale) {
  QPixmap pixmap = canvas(scale);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = on ? kOnColor : kOffColor;
  for (int i = 0; i < 3; ++i) {
    const QRectF clip(3 + i * 9, 4, 7, 6);
    if (on) {
      p.fillRect(clip, color);
    } else {
      p.setPen(QPen(color, 1.2));
      p.drawRect(clip.adjusted(0.5, 0.5, -0.5, -0.5));
    }
  }
  p.setPen(QPen(color, 1.8));
  p.drawLine(QPointF(4, 15), QPointF(25, 15));
  QPainterPath head;
  head.moveTo(27, 15);
  head.lineTo(22, 12);
  head.lineTo(22, 18);
  head.closeSubpath();
  p.fillPath(head, color);
  return pixmap;
}

QPixmap signImage(bool plus, qreal scale) {
  QPixmap pixmap(QSize(16, 16) * scale);
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // A mid grey reads on light and dark buttons alike.
  p.setPen(QPen(QColor(128, 128, 128), 2));
  p.drawLine(QPointF(3, 8), QPointF(13, 8));
  if (plus) p.drawLine(QPointF(8, 3), QPointF(8, 13));
  return pixmap;
}

QIcon drawn(const QString& name) {
  QIcon icon;
  for (const qreal scale : {1.0, 2.0}) {
    if (name == QLatin1String("KLDurationOnButton")) {
      icon.addPixmap(durationImage(true, scale));
    } else if (name == QLatin1String("KLDurationOffButton")) {
      icon.addPixmap(durationImage(false, scale));
    } else if (name == QLatin1String("KLRippleOnButton")) {
      icon.addPixmap(rippleImage(true, scale));
    } else if (name == QLatin1String("KLRippleOffButton")) {
      icon.addPixmap(rippleImage(false, scale));
    } else if (name == QLatin1String("KLAddButton")) {
      icon.addPixmap(signImage(true, scale));
    } else if (name == QLatin1String("KLRemoveButton")) {
      icon.addPixmap(signImage(false, scale));
    }
  }
  return icon;
}

}  // namespace

QIcon KLImages::imageNamed(const QString& name) {
  static QHash<QString, QIcon> cache;
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.insert(name, drawn(name));
  return *it;
}
