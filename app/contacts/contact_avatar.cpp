// ContactAvatar: the picked picture's conversion, the file dialog and the
// copies to and from a stored contact.
#include "app/contacts/contact_avatar.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include "app/store/contact.h"
#include "app/texts/localized.h"

namespace kandro::contacts {
namespace {

constexpr int kAvatarSide = 512;
constexpr int kAvatarQuality = 70;

}  // namespace

QByteArray ContactAvatar::avatarFromPicture(const QByteArray& bytes) {
  QBuffer source;
  source.setData(bytes);
  QImageReader reader(&source);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kAvatarSide || size.height() > kAvatarSide)) {
    reader.setScaledSize(size.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatio));
  }
  QImage picture = reader.read();
  if (picture.isNull()) return bytes;
  if (picture.width() > kAvatarSide || picture.height() > kAvatarSide) {
    picture =
        picture.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  QImage flat(picture.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, picture);
  painter.end();
  QByteArray jpeg;
  QBuffer out(&jpeg);
  out.open(QIODevice::WriteOnly);
  if (!flat.save(&out, "JPEG", kAvatarQuality)) return bytes;
  return jpeg;
}

QString ContactAvatar::avatarUrl() const {
  if (data_.isEmpty()) return {};
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(data_.toBase64());
}

void ContactAvatar::loadAvatar(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return;
  data_ = avatarFromPicture(bytes);
  emit changed();
}

void ContactAvatar::removeAvatar() {
  if (data_.isEmpty()) return;
  data_.clear();
  emit changed();
}

void ContactAvatar::chooseAvatar() {
  media::FilePickRequest request;
  request.title = chat::localized("Add Avatar");
  request.nameFilters = {tr("Pictures (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)")};
  QPointer<ContactAvatar> self(this);
  (picker_ ? *picker_ : media::systemFilePicker()).pick(request, [self](const QStringList& files) {
    if (self && !files.isEmpty()) self->loadAvatar(files.first());
  });
}

void ContactAvatar::clear() {
  data_.clear();
  emit changed();
}

void ContactAvatar::loadFrom(const store::Contact& c) {
  data_.clear();
  if (c.avatarData()) {
    data_ = QByteArray(reinterpret_cast<const char*>(c.avatarData()->data()),
                       static_cast<qsizetype>(c.avatarData()->size()));
  }
  emit changed();
}

void ContactAvatar::storeInto(store::Contact& c) const {
  if (data_.isEmpty()) {
    c.setAvatarData(std::nullopt);
  } else {
    c.setAvatarData(store::Bytes(data_.begin(), data_.end()));
  }
}

}  // namespace kandro::contacts
