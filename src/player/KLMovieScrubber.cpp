/*
 * Turns pointer positions into frame numbers and frame numbers into pixels, and paints the bar
 * from that same mapping. A press or drag only emits scrubbed; the red line moves when the owner
 * answers through setCurrentFrame(). Each setter stores its value and schedules a repaint.
 */
#include "KLMovieScrubber.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

KLMovieScrubber::KLMovieScrubber(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(22);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void KLMovieScrubber::setFrameCount(std::int64_t frames) {
  frameCount_ = std::max<std::int64_t>(frames, 0);
  update();
}

void KLMovieScrubber::setCurrentFrame(std::int64_t frame) {
  if (frame == current_) return;
  current_ = frame;
  update();
}

void KLMovieScrubber::setMarks(std::vector<Mark> marks) {
  if (marks == marks_) return;
  marks_ = std::move(marks);
  update();
}

QRect KLMovieScrubber::bar() const { return rect().adjusted(4, 4, -4, -4); }

// With 100 frames on a bar 200 pixels wide, 50 pixels in is a fraction of 0.25, so frame 25. The
// right edge gives 1.0, hence 100, which the last clamp brings back to 99.
std::int64_t KLMovieScrubber::frameAt(int x) const {
  const QRect area = bar();
  if (frameCount_ <= 0 || area.width() <= 0) return 0;
  const double fraction = std::clamp(double(x - area.left()) / double(area.width()), 0.0, 1.0);
  return std::clamp<std::int64_t>(std::int64_t(fraction * double(frameCount_)), 0, frameCount_ - 1);
}

int KLMovieScrubber::xOfFrame(std::int64_t frame) const {
  const QRect area = bar();
  if (frameCount_ <= 0) return area.left();
  return area.left() + int(double(frame) * double(area.width()) / double(frameCount_));
}

void KLMovieScrubber::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = bar();
  painter.fillRect(area, palette().color(QPalette::Base).darker(115));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  if (frameCount_ <= 0) return;
  QColor plain = palette().color(QPalette::Text);
  plain.setAlpha(110);
  const QColor selected = palette().color(QPalette::Highlight);
  // Selected marks last, over the others.
  for (const bool drawSelected : {false, true}) {
    for (const Mark& mark : marks_) {
      if (mark.selected != drawSelected || mark.end <= 0 || mark.first >= frameCount_) continue;
      const int left = xOfFrame(std::max<std::int64_t>(mark.first, 0));
      // The minimum of 3 pixels keeps a short mark visible when many frames share one pixel.
      const int right = std::max(xOfFrame(std::min(mark.end, frameCount_)), left + 3);
      painter.fillRect(QRect(left, area.top() + 3, right - left, area.height() - 6), mark.selected ? selected : plain);
    }
  }
  // Centres the line within the frame's own width: a frame 10 pixels wide has it 5 pixels in, one
  // under 2 pixels at its start.
  const int x = xOfFrame(current_) + std::max(0, (xOfFrame(current_ + 1) - xOfFrame(current_)) / 2);
  painter.setPen(QPen(QColor(230, 40, 40), 2));
  painter.drawLine(x, rect().top(), x, rect().bottom());
}

void KLMovieScrubber::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  Q_EMIT scrubbed(frameAt(int(event->position().x())));
}

void KLMovieScrubber::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  const std::int64_t frame = frameAt(int(event->position().x()));
  // Movement within the frame already shown asks for nothing, so a slow drag causes no repeated
  // seeks.
  if (frame != current_) Q_EMIT scrubbed(frame);
}
