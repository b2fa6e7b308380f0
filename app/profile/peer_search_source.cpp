#include "app/profile/peer_search_source.h"

#include "app/people/profiles/avatar_text.h"
#include "app/people/profiles/profile_store.h"

namespace kandro::profile {
namespace {

QString q(const std::optional<std::string>& s) {
  return s ? QString::fromStdString(*s) : QString();
}

}  // namespace

PeerSearchSource::PeerSearchSource(QObject* parent) : QObject(parent) { follow(); }

void PeerSearchSource::classBegin() {
  link_.takeFromEngineOf(this);
  follow();
}

void PeerSearchSource::setUsername(const QString& id) {
  if (id == username_) return;
  username_ = id;
  evaluate();
  emit changed();
}

ProfileStore* PeerSearchSource::store() const { return link_.live(); }

void PeerSearchSource::setStore(ProfileStore* store) {
  if (!link_.setGiven(store)) return;
  follow();
  emit changed();
}

void PeerSearchSource::follow() {
  if (link_.refollow(this)) {
    if (ProfileStore* live = link_.live()) {
      connect(&live->peers(), &PeerProfiles::peersChanged, this, [this] {
        evaluate();
        emit changed();
      });
    }
  }
  evaluate();
}

void PeerSearchSource::evaluate() {
  peer_ = ProfileDraft{};
  if (const ProfileStore* live = link_.live()) {
    const auto& drafts = live->peers().drafts();
    if (auto it = drafts.find(username_); it != drafts.end()) peer_ = it->second;
  }
}

QString PeerSearchSource::title() const {
  const auto name = peer_.fullName();
  return name ? QString::fromStdString(*name) : username_;
}

QString PeerSearchSource::subtitle() const { return peer_.fullName() ? username_ : QString(); }

QString PeerSearchSource::avatarColor() const { return q(peer_.avatarColor); }

QString PeerSearchSource::emoji() const { return q(peer_.avatarEmoji); }

QString PeerSearchSource::initials() const {
  return QString::fromStdString(avatarInitials(peer_, username_.toStdString()));
}

void PeerSearchSource::appeared() {
  // The app's store may have come after the row was made.
  follow();
  emit changed();
  if (ProfileStore* live = link_.live()) live->peers().ask(username_, true, true);
}

}  // namespace kandro::profile
