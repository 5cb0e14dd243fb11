#pragma once

// KLMovieView: the picture of a KLMoviePlayer, drawn on the CPU: the view
// for machines without OpenGL and for the tests.
//
// - The frame is drawn whole, as large as fits, keeping the movie's shape,
//   on black; nothing but black without a movie.
// - A new frame from the player (frameReady) is drawn at the next paint;
//   paints for any other reason reuse the last frame drawn.

#include <QImage>
#include <QPointer>
#include <QWidget>

class KLMoviePlayer;

class KLMovieView : public QWidget {
  Q_OBJECT

 public:
  explicit KLMovieView(QWidget* parent = nullptr);
  void setPlayer(KLMoviePlayer* player);
  // The picture drawn last, at the movie's size.
  const QImage& picture() const { return frame_; }
  QSize sizeHint() const override { return {480, 270}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<KLMoviePlayer> player_;
  QImage frame_;
};
