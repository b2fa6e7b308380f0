// The sheet's avatar on its own.
#include "app/contacts/contact_avatar.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace kandro::contacts {
namespace {

TEST(ContactAvatarRules, AvatarsAreAtMost512PixelsOnWhite) {
  auto png = [](int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  };
  QImage big = QImage::fromData(ContactAvatar::avatarFromPicture(png(800, 400)), "JPEG");
  ASSERT_FALSE(big.isNull());
  EXPECT_EQ(big.size(), QSize(512, 256));
  EXPECT_GT(qGray(big.pixel(10, 10)), 245);
  EXPECT_EQ(QImage::fromData(ContactAvatar::avatarFromPicture(png(300, 200)), "JPEG").size(),
            QSize(300, 200));
  EXPECT_EQ(ContactAvatar::avatarFromPicture("not a picture"), QByteArray("not a picture"));
}

}  // namespace
}  // namespace kandro::contacts
