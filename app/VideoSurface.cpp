/*
 * Paints the last picture handed over and turns mouse input on it into clicks, rectangles and
 * right clicks. Present stores a picture together with its fit, and the mouse handlers map
 * positions through that stored fit. A left press on the frame opens a gesture, which the release
 * settles as a click or a drag. The size is held in atomics, so the capture thread can read it
 * while the GUI thread resizes.
 */
#include "app/VideoSurface.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace {

// A left press released this far (Manhattan length) from where it began is a drag, else a click.
bool IsDrag(QPoint from, QPoint to) { return (to - from).manhattanLength() >= QApplication::startDragDistance(); }

}  // namespace

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent), background_(palette().color(QPalette::Window)) {
  // Qt no longer clears the widget before painting, so paintEvent has to cover the whole area
  // itself, which its first fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize VideoSurface::CurrentSize() const { return {width_.load(), height_.load()}; }

void VideoSurface::Present(QImage picture, const PictureFit& fit) {
  picture_ = std::move(picture);
  fit_ = fit;
  update();
}

void VideoSurface::SetNotice(const QString& notice) {
  // Setting the same notice again costs no repaint.
  if (notice == notice_) return;
  notice_ = notice;
  update();
}

void VideoSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
  if (!notice_.isEmpty()) {
    const QRect box = painter.boundingRect(rect().adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap, notice_)
                          .adjusted(-12, -8, 12, 8);
    painter.fillRect(box, QColor(0, 0, 0, 190));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, notice_);
  }
  // The same test as on release, so the rectangle is drawn just when letting go would report a
  // drag.
  if (pressedAt_ && IsDrag(*pressedAt_, draggedTo_)) {
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    painter.drawRect(QRect(*pressedAt_, draggedTo_).normalized());
  }
}

void VideoSurface::resizeEvent(QResizeEvent* event) {
  width_ = event->size().width();
  height_ = event->size().height();
  QWidget::resizeEvent(event);
}

void VideoSurface::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    // A right press abandons a left drag in progress; the left release that follows finds no press
    // and does nothing.
    pressedAt_.reset();
    if (onRightClick) onRightClick();
  } else if (event->button() == Qt::LeftButton) {
    if (const std::optional<FramePixel> pixel = SurfaceToFrame(fit_, at.x(), at.y())) {
      pressedAt_ = at;
      pressedPixel_ = *pixel;
      // Without this, the end of an earlier drag could show as a rectangle before the mouse has
      // moved.
      draggedTo_ = at;
    }
  }
  event->accept();
}

void VideoSurface::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedAt_) return;
  draggedTo_ = event->position().toPoint();
  update();
}

void VideoSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressedAt_) return;
  const QPoint from = *pressedAt_, to = event->position().toPoint();
  pressedAt_.reset();
  update();
  if (!IsDrag(from, to)) {
    // Reports the pixel under the press, so neither a small slip of the hand nor a new picture in
    // between shifts the click.
    if (onClick) onClick(pressedPixel_);
    return;
  }
  // The rectangle may end outside the frame: it keeps the part on the frame.
  const FramePixel a = pressedPixel_;
  // Corners are sorted afterwards, so the drag may run in any direction: from column 50, row 40 to
  // column 20, row 60 gives (20, 40) to (50, 60).
  const FramePixel b = SurfaceToFrameClamped(fit_, to.x(), to.y());
  if (onDrag)
    onDrag({{std::min(a.col, b.col), std::min(a.row, b.row)}, {std::max(a.col, b.col), std::max(a.row, b.row)}});
}
