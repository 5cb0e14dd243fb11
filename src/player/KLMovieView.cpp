/*
 * Paints a player's current picture centred on black. The player's frameReady only schedules a
 * repaint; the picture is fetched inside paintEvent(), so several signals before one paint cost a
 * single render.
 */
#include "KLMovieView.h"

#include "KLMoviePlayer.h"

#include <QPainter>

KLMovieView::KLMovieView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(160, 90);
}

void KLMovieView::setPlayer(KLMoviePlayer* player) {
  if (player_) disconnect(player_, nullptr, this, nullptr);
  player_ = player;
  // Drops the former player's picture, which also makes the next paint fetch one from the new
  // player.
  frame_ = QImage();
  if (player_) connect(player_, &KLMoviePlayer::frameReady, this, qOverload<>(&QWidget::update));
  update();
}

void KLMovieView::paintEvent(QPaintEvent*) {
  KLMoviePlayer* player = player_.data();
  const bool open = player != nullptr && player->isOpen();
  if (open && (frame_.isNull() || player->hasNewFrame())) frame_ = player->renderSoftware();
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!open || frame_.isNull()) return;
  // A 1920x1080 picture in an 800x600 view becomes 800x450, with 75 black pixels above and below.
  const QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != frame_.size());
  painter.drawImage(target, frame_);
}
