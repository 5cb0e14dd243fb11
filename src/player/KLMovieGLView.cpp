#include "KLMovieGLView.h"

#include "KLMoviePlayer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

void* resolve(void*, const char* name) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

KLMovieGLView::KLMovieGLView(QWidget* parent) : QOpenGLWidget(parent) { setMinimumSize(160, 90); }

KLMovieGLView::~KLMovieGLView() {
  // The renderer belongs to this context: it goes with it.
  if (!player_) return;
  disconnect(player_, nullptr, this, nullptr);
  if (initialized_) {
    makeCurrent();
    player_->releaseOpenGL();
    doneCurrent();
  }
}

bool KLMovieGLView::openGLWorks() {
  if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
      QGuiApplication::platformName() == QLatin1String("minimal"))
    return false;
  QOpenGLContext context;
  if (!context.create()) return false;
  QOffscreenSurface surface;
  surface.create();
  return surface.isValid() && context.makeCurrent(&surface);
}

void KLMovieGLView::setPlayer(KLMoviePlayer* player) {
  if (player_) disconnect(player_, nullptr, this, nullptr);
  player_ = player;
  if (player_) {
    connect(player_, &KLMoviePlayer::frameReady, this, qOverload<>(&QWidget::update));
    if (initialized_) {
      makeCurrent();
      player_->initializeOpenGL(resolve, nullptr);
      doneCurrent();
    }
  }
  update();
}

bool KLMovieGLView::prepare() {
  // Drawing into an image makes the context and runs initializeGL().
  if (!initialized_ && window()->isVisible()) grabFramebuffer();
  return initialized_ && isValid();
}

void KLMovieGLView::initializeGL() {
  initialized_ = true;
  // A context made again (the widget moved to another window) gets a new
  // renderer; the old one went with its context.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    if (player_) player_->releaseOpenGL();
    doneCurrent();
  }, Qt::DirectConnection);
  if (player_) player_->initializeOpenGL(resolve, nullptr);
  Q_EMIT contextReady();
}

void KLMovieGLView::paintGL() {
  const qreal ratio = devicePixelRatioF();
  const int w = int(width() * ratio);
  const int h = int(height() * ratio);
  QOpenGLFunctions* gl = context()->functions();
  gl->glClearColor(0, 0, 0, 1);
  gl->glClear(GL_COLOR_BUFFER_BIT);
  // The engine fits the picture in the framebuffer, keeping its shape, on
  // black.
  if (KLMoviePlayer* player = player_.data(); player != nullptr && player->isOpen())
    player->renderOpenGL(int(defaultFramebufferObject()), w, h);
}
