#pragma once
// The part of the main window the video is shown on. The capture thread
// composes each picture at the surface's size and hands it over; the surface
// keeps the last one so that a covered or resized window shows it again.

#include <QColor>
#include <QImage>
#include <QWidget>
#include <atomic>

class VideoSurface : public QWidget {
 public:
  explicit VideoSurface(QWidget* parent);

  // Any thread: the size the next picture should have.
  QSize CurrentSize() const;
  // Any thread: the colour around the picture.
  QColor Background() const { return background_; }

  // GUI thread.
  void Present(QImage picture);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  const QColor background_;
  QImage picture_;
};
