#include "app/WindowDisplay.h"

#include <QPainter>
#include <mutex>

#include "Tracker/AppearanceTemplate.h"
#include "app/StatusLine.h"
#include "app/VideoSurface.h"
#include "head/Commands.h"
#include "head/LiveOverlay.h"
#include "head/TargetTrack.h"
#include "platform/Event.h"
#include "platform/QueuedCall.h"
#include "video/FrameOverlay.h"

namespace {

// The frame and its overlays, both drawn in frame pixels through one scaling,
// so the outlines stay on the pixels they mark at any size.
// A low confidence dashes the tracking window's outline (the first).
QImage ComposePicture(const cv::Mat& frame, QSize size, QColor background, const PictureFit& fit,
                      const FrameOverlay& overlay, bool lowConfidence) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(background);
  QPainter painter(&picture);
  painter.translate(fit.x, fit.y);
  painter.scale(static_cast<double>(fit.width) / frame.cols, static_cast<double>(fit.height) / frame.rows);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, fit.width < frame.cols);
  // The row stride makes frames of any width come out straight.
  const QImage source(frame.data, frame.cols, frame.rows, static_cast<qsizetype>(frame.step), QImage::Format_BGR888);
  painter.drawImage(0, 0, source);
  for (const OverlayPolyline& outline : overlay.outlines) {
    const OverlayColour c = outline.colour;
    const bool dashed = lowConfidence && &outline == &overlay.outlines.front();
    painter.setPen(QPen(QColor(c.red, c.green, c.blue), kOverlayPenWidth, dashed ? Qt::DashLine : Qt::SolidLine));
    QPoint points[std::tuple_size_v<Outline>];
    for (size_t i = 0; i < outline.points.size(); ++i) points[i] = {outline.points[i].x, outline.points[i].y};
    painter.drawPolyline(points, static_cast<int>(outline.points.size()));
  }
  return picture;
}

}  // namespace

WindowDisplay::WindowDisplay(VideoSurface& surface) : surface_(surface), shown_(std::make_shared<Event>()) {}

void WindowDisplay::ShowFrame(cv::Mat& frame, const std::string& frameText, Event& stop) {
  DrawTemplateCorner(frame, TemplateSnapshot());
  DrawFrameLabel(frame, frameText);
  const QSize size = surface_.CurrentSize();
  if (size.isEmpty()) return;
  if (frame.empty()) return;
  const PictureFit fit = FitPicture(mode_, size.width(), size.height(), frame.cols, frame.rows);
  // In frame pixels: the picture's own origin is (0, 0).
  const FrameOverlay overlay = ComposeOverlay(frame.cols, frame.rows, frame.cols, frame.rows, LiveOverlayInputs());
  double confidence = 0;
  {
    std::lock_guard lock(reportLock);
    confidence = targetTrack.published.confidence;
  }
  QImage picture =
      ComposePicture(frame, size, surface_.Background(), fit, overlay, LowConfidence(targetTrack.state, confidence));

  shown_->TryConsume();  // a hand-over that arrived after an earlier stop
  QueueCall(&surface_, [surface = &surface_, shown = shown_, picture = std::move(picture), fit]() mutable {
    surface->Present(std::move(picture), fit);
    shown->Set();
  });
  // The stop stays signalled for the capture thread's own checks.
  if (WaitAny(*shown_, stop, -1) == WaitResult::Second) stop.Set();
}
