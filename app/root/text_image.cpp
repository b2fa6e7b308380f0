#include "app/root/text_image.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>

namespace kandro::root {

std::shared_ptr<const QImage> textImage(const QString& text) {
  static QHash<QString, std::shared_ptr<const QImage>> cache;
  if (auto it = cache.constFind(text); it != cache.constEnd()) {
    return it.value();
  }
  QFont font = QGuiApplication::font();
  font.setPointSizeF(18);
  const QFontMetrics metrics(font);
  const QSize size(metrics.horizontalAdvance(text), metrics.height());
  auto image = std::make_shared<QImage>(size, QImage::Format_ARGB32_Premultiplied);
  image->fill(Qt::transparent);
  if (!image->isNull()) {
    QPainter painter(image.get());
    painter.setFont(font);
    painter.setPen(QGuiApplication::palette().color(QPalette::Text));
    painter.drawText(QPoint(0, metrics.ascent()), text);
  }
  cache.insert(text, image);
  return image;
}

}  // namespace kandro::root
