// Pictures the scenarios draw for themselves: one colour with a mark in the
// middle, so that a picture seen on the other side can be told apart.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

namespace kandro::entry::testing {

inline QImage markedPicture(QSize size, int hue, const QString& mark) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(hue, 160, 220));
  QPainter painter(&image);
  QFont font = painter.font();
  font.setPixelSize(size.height() / 3);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(image.rect(), Qt::AlignCenter, mark);
  return image;
}

}  // namespace kandro::entry::testing
