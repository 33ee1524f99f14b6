#include "app/VideoSurface.h"

#include <QPainter>
#include <QResizeEvent>

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent), background_(palette().color(QPalette::Window)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize VideoSurface::CurrentSize() const { return {width_.load(), height_.load()}; }

void VideoSurface::Present(QImage picture) {
  picture_ = std::move(picture);
  update();
}

void VideoSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
}

void VideoSurface::resizeEvent(QResizeEvent* event) {
  width_ = event->size().width();
  height_ = event->size().height();
  QWidget::resizeEvent(event);
}
