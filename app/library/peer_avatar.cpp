#include "app/library/peer_avatar.h"

#include <QImage>
#include <QQmlEngine>

#include "app/client/engine_services.h"
#include "app/people/profiles/profile_store.h"
#include "app/ui/palette.h"
#include "internal/ids/group_id.h"

namespace kandro::library {
namespace {

std::optional<QColor> colorOf(const std::optional<std::string>& hex) {
  if (!hex) return std::nullopt;
  return ui::colorFromHex(QString::fromStdString(*hex));
}

}  // namespace

AvatarChoice chooseAvatar(const std::optional<QByteArray>& photo,
                          const std::optional<profile::ProfileDraft>& peer) {
  if (photo && !photo->isEmpty() && !QImage::fromData(*photo).isNull())
    return {AvatarKind::photo, *photo, {}, {}};
  if (!peer) return {};
  const auto color = colorOf(peer->avatarColor);
  if (peer->avatar)
    return {AvatarKind::picture, *peer->avatar, color.value_or(QColor(Qt::white)), {}};
  if (color) {
    const QString emoji =
        peer->avatarEmoji ? QString::fromStdString(*peer->avatarEmoji) : QString();
    return {AvatarKind::color, {}, *color, emoji};
  }
  return {};
}

PeerAvatarSource::PeerAvatarSource(QObject* parent) : QObject(parent) {}

void PeerAvatarSource::classBegin() {
  provided_ = app::providedByEngine<profile::ProfileStore>(qmlEngine(this));
}

void PeerAvatarSource::setKandroId(const QString& id) {
  if (id == kandroId_) return;
  kandroId_ = id;
  evaluate();
}

profile::ProfileStore* PeerAvatarSource::store() const { return store_.data(); }

void PeerAvatarSource::setStore(profile::ProfileStore* store) {
  if (store == store_) return;
  store_ = store;
  evaluate();
}

void PeerAvatarSource::setPhoto(const QByteArray& photo) {
  if (photo == photo_) return;
  photo_ = photo;
  evaluate();
}

QString PeerAvatarSource::kind() const {
  switch (choice_.kind) {
    case AvatarKind::photo:
      return QStringLiteral("photo");
    case AvatarKind::picture:
      return QStringLiteral("picture");
    case AvatarKind::color:
      return QStringLiteral("color");
    case AvatarKind::fallback:
      break;
  }
  return QStringLiteral("fallback");
}

profile::ProfileStore* PeerAvatarSource::liveStore() const {
  return store_ ? store_.data() : provided_.data();
}

void PeerAvatarSource::follow() {
  profile::ProfileStore* store = liveStore();
  if (followed_ == store) return;
  if (followed_) {
    disconnect(followed_, nullptr, this, nullptr);
    disconnect(&followed_->peers(), nullptr, this, nullptr);
  }
  followed_ = store;
  if (!store) return;
  for (auto signal : {&profile::ProfileStore::profileChanged, &profile::ProfileStore::roomsChanged})
    connect(store, signal, this, &PeerAvatarSource::evaluate);
  connect(&store->peers(), &profile::PeerProfiles::peersChanged, this, &PeerAvatarSource::evaluate);
}

void PeerAvatarSource::evaluate() {
  follow();
  profile::ProfileStore* store = liveStore();
  const std::optional<profile::ProfileDraft> peer =
      store && !kandroId_.isEmpty() ? store->view(kandroId_) : std::nullopt;
  choice_ = chooseAvatar(photo_.isEmpty() ? std::nullopt : std::optional(photo_), peer);
  emit changed();
}

void PeerAvatarSource::appeared(bool explicitAsk) {
  if (ids::isGroupId(kandroId_.toStdString())) return;
  if (profile::ProfileStore* store = liveStore()) store->peers().ask(kandroId_, explicitAsk, false);
}

}  // namespace kandro::library
