/*
 * Paints one reticle at five sizes, each drawn afresh from fractions of the side instead of scaled
 * from a single bitmap.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap Reticle(int size) {
  QPixmap pixmap(size, size);
  // A new pixmap has undefined contents, and the rounded corners stay unpainted.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Floating point keeps the divisions below exact: at size 16 the ring is 16 / 12 = 1.33 pixels
  // wide, where integers would give 1.
  const qreal s = size;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(22, 48, 82));
  painter.drawRoundedRect(QRectF(0, 0, s, s), s / 6, s / 6);

  QPen ring(QColor(250, 210, 60), s / 12);
  painter.setPen(ring);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.3, s * 0.3);
  painter.drawLine(QPointF(s / 2, s * 0.08), QPointF(s / 2, s * 0.32));
  painter.drawLine(QPointF(s / 2, s * 0.68), QPointF(s / 2, s * 0.92));
  painter.drawLine(QPointF(s * 0.08, s / 2), QPointF(s * 0.32, s / 2));
  painter.drawLine(QPointF(s * 0.68, s / 2), QPointF(s * 0.92, s / 2));

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(230, 40, 40));
  painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.09, s * 0.09);
  return pixmap;
}

}  // namespace

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(Reticle(size));
  return icon;
}
