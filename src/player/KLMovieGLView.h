#pragma once

// KLMovieGLView: the picture of a KLMoviePlayer made with
// Renderer::OpenGL, drawn by the engine on the graphics card: the view of
// the application where OpenGL is there (KLMovieView draws on the CPU
// elsewhere).
//
// - The player's renderer is made in this view's context when the context
//   first exists; the player must outlive it or be set to none first.
// - The frame is drawn whole, keeping the movie's shape, on black, each
//   time the player has a new one (frameReady).
// - The context is made once the view is in a window on screen (a
//   context made earlier would be made again there, and the engine's
//   renderer lost with the first).
// - openGLWorks() says whether this machine makes OpenGL contexts at all
//   (the offscreen platform, for one, does not).

#include <QOpenGLWidget>
#include <QPointer>

class KLMoviePlayer;

class KLMovieGLView : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit KLMovieGLView(QWidget* parent = nullptr);
  ~KLMovieGLView() override;
  void setPlayer(KLMoviePlayer* player);
  QSize sizeHint() const override { return {480, 270}; }
  static bool openGLWorks();
  // Makes the context (and so the player's renderer) now, in a window on
  // screen: the engine plays only once it has a renderer. False when
  // OpenGL failed. In a window not yet shown, contextReady() says when.
  bool prepare();
  bool isReady() const { return initialized_ && isValid(); }

 Q_SIGNALS:
  void contextReady();

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  QPointer<KLMoviePlayer> player_;
  bool initialized_ = false;
};
