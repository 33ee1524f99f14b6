#pragma once
// The part of the main window the video is shown on. The capture thread
// composes each picture at the surface's size and hands it over with where
// the frame lies in it; the surface keeps the last one so that a covered or
// resized window shows it again, and maps the operator's mouse back to the
// pixels of the frame that was shown: a left click, a rectangle dragged with
// the left button (drawn while it is dragged), a right click.

#include <QColor>
#include <QImage>
#include <QWidget>
#include <atomic>
#include <functional>
#include <optional>

#include "video/PictureFit.h"

class VideoSurface : public QWidget {
 public:
  explicit VideoSurface(QWidget* parent);

  // Any thread: the size the next picture should have.
  QSize CurrentSize() const;
  // Any thread: the colour around the picture.
  QColor Background() const { return background_; }

  // GUI thread.
  void Present(QImage picture, const PictureFit& fit);
  const PictureFit& ShownFit() const { return fit_; }
  // A message over the middle of the video (what is wrong with it); empty: none.
  void SetNotice(const QString& notice);
  const QString& Notice() const { return notice_; }

  // What the mouse does; set by the window, called on the GUI thread.
  std::function<void(FramePixel)> onClick;
  std::function<void(FrameArea)> onDrag;
  std::function<void()> onRightClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  const QColor background_;
  QImage picture_;
  QString notice_;
  PictureFit fit_;
  std::optional<QPoint> pressedAt_;  // a left press on the frame, until its release
  FramePixel pressedPixel_;          // under it, in the frame shown at the press
  QPoint draggedTo_;
};
