#pragma once

// KLMovieScrubber: a movie's frames as a bar, the frame shown as a line
// across it, and ranges of frames (notes) drawn on it as marks.
//
// - Pressing or dragging on the bar asks for the frame under the pointer
//   (scrubbed), clamped to the movie; the owner seeks and then says which
//   frame is shown (setCurrentFrame).
// - A mark is drawn from its first frame to its end, at least a few pixels
//   wide so that a one-frame note shows; a selected mark in the selection's
//   colour, the others in a neutral one.

#include <QWidget>

#include <cstdint>
#include <vector>

class KLMovieScrubber : public QWidget {
  Q_OBJECT

 public:
  struct Mark {
    std::int64_t first = 0;
    std::int64_t end = 0;  // the frame after the last
    bool selected = false;
    friend bool operator==(const Mark&, const Mark&) = default;
  };

  explicit KLMovieScrubber(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {480, 26}; }
  QSize minimumSizeHint() const override { return {120, 22}; }

  std::int64_t frameCount() const { return frameCount_; }
  void setFrameCount(std::int64_t frames);
  std::int64_t currentFrame() const { return current_; }
  void setCurrentFrame(std::int64_t frame);
  const std::vector<Mark>& marks() const { return marks_; }
  void setMarks(std::vector<Mark> marks);

  // The frame at x (in this widget's pixels), and where a frame starts.
  std::int64_t frameAt(int x) const;
  int xOfFrame(std::int64_t frame) const;

 Q_SIGNALS:
  void scrubbed(std::int64_t frame);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QRect bar() const;

  std::int64_t frameCount_ = 0;
  std::int64_t current_ = 0;
  std::vector<Mark> marks_;
};
