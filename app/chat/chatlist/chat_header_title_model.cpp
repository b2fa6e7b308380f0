#include "app/chat/chatlist/chat_header_title_model.h"

#include "app/state/app_view_model.h"
#include "app/state/group_typing_source.h"
#include "app/texts/localized.h"

namespace kandro::chat {

ChatHeaderTitleModel::ChatHeaderTitleModel(QObject* parent) : QObject(parent) {}

state::AppViewModel* ChatHeaderTitleModel::appViewModel() const { return appVM_.data(); }

void ChatHeaderTitleModel::setAppViewModel(state::AppViewModel* vm) {
  if (vm == appVM_) return;
  disconnect(presenceConnection_);
  disconnect(activityConnection_);
  appVM_ = vm;
  if (appVM_) {
    auto& store = appVM_->peerStatus();
    presenceConnection_ = connect(&store, &state::PeerStatusStore::presenceChanged, this,
                                  &ChatHeaderTitleModel::changed);
    activityConnection_ = connect(&store, &state::PeerStatusStore::activityChanged, this,
                                  &ChatHeaderTitleModel::changed);
  }
  watchTyping();
  emit changed();
}

state::GroupTypingSource* ChatHeaderTitleModel::typing() const { return explicitTyping_.data(); }

void ChatHeaderTitleModel::setTyping(state::GroupTypingSource* source) {
  if (source == explicitTyping_) return;
  explicitTyping_ = source;
  watchTyping();
  emit changed();
}

void ChatHeaderTitleModel::watchTyping() {
  state::GroupTypingSource* source = explicitTyping_.data();
  if (!source && appVM_ && appVM_->groupHost()) source = appVM_->groupHost()->typingSource();
  if (source == typing_) return;
  disconnect(typingConnection_);
  typing_ = source;
  if (!source) return;
  typingConnection_ =
      connect(source, &state::GroupTypingSource::usersChanged, this, [this](const QString& room) {
        if (isRoom_ && room == peer_) emit changed();
      });
}

void ChatHeaderTitleModel::setTypingName(const QJSValue& name) {
  if (name.strictlyEquals(typingName_)) return;
  typingName_ = name;
  emit changed();
}

QString ChatHeaderTitleModel::typingNameOf(const std::string& id) const {
  const QString raw = QString::fromStdString(id);
  if (!typingName_.isCallable()) return raw;
  const QJSValue name = typingName_.call({QJSValue(raw)});
  return name.isString() ? name.toString() : raw;
}

std::optional<bool> ChatHeaderTitleModel::encryptedValue() const {
  if (!encrypted_.isValid() || encrypted_.isNull()) return std::nullopt;
  return encrypted_.toBool();
}

bool ChatHeaderTitleModel::lockShown() const { return encryptedValue().has_value(); }

bool ChatHeaderTitleModel::lockClosed() const { return encryptedValue().value_or(false); }

QString ChatHeaderTitleModel::lockName() const {
  const auto e = encryptedValue();
  if (!e) return {};
  return *e ? QStringLiteral("chatDetail.encrypted") : QStringLiteral("chatDetail.notEncrypted");
}

bool ChatHeaderTitleModel::sealShown() const {
  return encryptedValue().value_or(false) && verified_;
}

std::optional<ChatHeaderTitleModel::Status> ChatHeaderTitleModel::status() const {
  if (deleted_) {
    return Status{localized("This account was deleted"), false,
                  QStringLiteral("chatDetail.peerDeleted")};
  }
  if (isRoom_) {
    std::optional<QString> typing;
    if (typing_) {
      typing = typing_->typingText(peer_.toStdString(),
                                   [this](const std::string& id) { return typingNameOf(id); });
    }
    if (!typing && !typingText_.isEmpty()) typing = typingText_;
    if (typing) return Status{*typing, true, QStringLiteral("chatDetail.roomStatus")};
    return Status{roomLine_, false, QStringLiteral("chatDetail.roomStatus")};
  }
  if (!appVM_) return std::nullopt;
  const std::string peer = peer_.toStdString();
  const auto text = appVM_->peerStatus().statusText(peer);
  if (!text) return std::nullopt;
  const bool active = appVM_->peerStatus().activity().count(peer) > 0;
  return Status{QString::fromStdString(*text), active, QStringLiteral("chatDetail.peerStatus")};
}

QString ChatHeaderTitleModel::explanation() const {
  const auto e = encryptedValue();
  if (!e) return {};
  if (!*e) {
    return localizedWith("Messages to %@ are not encrypted: they do not use encryption yet.",
                         title_);
  }
  if (verified_) return localizedWith("Encryption with %@ is verified.", title_);
  const QString base = localized("Messages in this chat are end-to-end encrypted.");
  if (!canVerify_) return base;
  return base + QLatin1Char(' ') +
         localizedWith(
             "To make sure nobody stands between you and %@, verify the encryption. It "
             "takes half a minute.",
             title_);
}

bool ChatHeaderTitleModel::verifyOffered() const {
  return encryptedValue().value_or(false) && !verified_ && canVerify_;
}

bool ChatHeaderTitleModel::safetyCodeOffered() const {
  return encryptedValue().value_or(false) && hasSafetyCode_;
}

std::optional<QString> headerRoomLine(store::ChatKind kind,
                                      const std::optional<std::int64_t>& members) {
  if (kind == store::ChatKind::direct) return std::nullopt;
  const bool channel = kind == store::ChatKind::channel;
  if (!members) return channel ? localized("channel") : localized("group");
  return channel ? localizedCount("%lld subscriber", "%lld subscribers", *members)
                 : localizedCount("%lld member", "%lld members", *members);
}

bool peerIsEncrypted(const std::optional<std::string>& peerState, const std::string& deviceState) {
  return peerState == "encrypted" && deviceState != "needs_link";
}

HeaderEncryption headerEncryption(store::ChatKind kind, const std::optional<std::string>& peerState,
                                  const std::string& deviceState, bool roomEncrypted,
                                  bool verified) {
  HeaderEncryption out;
  if (kind != store::ChatKind::direct) {
    if (roomEncrypted) out.encrypted = true;
    return out;
  }
  out.verified = verified;
  if (peerIsEncrypted(peerState, deviceState)) {
    out.encrypted = true;
    out.actions = true;
  } else if (peerState == "clear" && deviceState == "ready") {
    out.encrypted = false;
  }
  return out;
}

QString typingName(const std::vector<std::shared_ptr<store::Contact>>& contacts,
                   const std::string& id) {
  for (const auto& contact : contacts) {
    if (!contact || contact->kandroId() != id) continue;
    if (const auto name = contact->displayName()) return QString::fromStdString(*name);
    break;
  }
  return QString::fromStdString(id);
}

}  // namespace kandro::chat
