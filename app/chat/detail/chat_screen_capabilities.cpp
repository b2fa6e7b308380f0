#include "app/chat/detail/chat_screen_capabilities.h"

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_encryption.h"
#include "app/chat/detail/chat_screen_header.h"
#include "app/chat/detail/chat_screen_selection.h"
#include "app/chat/detail/screen_chat.h"
#include "app/client/sdk_bridge.h"

namespace kandro::chat {

ChatScreenCapabilities::ChatScreenCapabilities(const ScreenChat& screen, QObject* parent,
                                               const ChatEncryptionFeed& encryption,
                                               const ChatScreenHeader& header,
                                               const ChatScreenSelection& selection)
    : QObject(parent),
      screen_(screen),
      encryption_(encryption),
      header_(header),
      selection_(selection) {
  // What the service's greeting announced to the client of the moment.
  groupsSupported_ = [this] {
    const ChatViewModel* vm = screen_.chatViewModel();
    const auto& client = vm ? vm->session().client() : nullptr;
    return client && app::groupsSupported(client->handle());
  };
}

bool ChatScreenCapabilities::connected() const {
  const ChatViewModel* vm = screen_.chatViewModel();
  return vm && vm->session().connected();
}

void ChatScreenCapabilities::setGroupsSupported(std::function<bool()> supported) {
  groupsSupported_ = std::move(supported);
  recompute();
}

void ChatScreenCapabilities::setBlockList(contacts::BlockList* list) {
  if (list == blockList_.data()) return;
  disconnect(blockWatch_);
  blockList_ = list;
  if (list) {
    blockWatch_ =
        connect(list, &contacts::BlockList::idsChanged, this, &ChatScreenCapabilities::recompute);
  }
  recompute();
}

void ChatScreenCapabilities::unblockPeer() {
  const store::ChatPtr& chat = screen_.chat();
  if (chat && blockList_ && chat->kind() == store::ChatKind::direct) {
    blockList_->block(QString::fromStdString(chat->peerKandroId()), false);
  }
}

void ChatScreenCapabilities::recompute() {
  const store::ChatPtr& chat = screen_.chat();
  ChatViewModel* vm = screen_.chatViewModel();
  ChatEncryption* encryption = encryption_.source();
  ChatRowContext context;
  context.isSelecting = selection_.isSelecting();
  bool allowed = false;
  BottomBar bar = BottomBar::composer;
  BottomArea area = BottomArea::none;
  if (chat) {
    const ChatTraits traits = ChatTraits::of(*chat);
    const auto& client = vm ? vm->session().client() : nullptr;
    context.selectable = chat::selectable(traits);
    context.writable = chat::writable(traits);
    context.reactable = chat::reactable(traits);
    context.managesChannel = chat::managesChannel(traits);
    context.isChannel = traits.kind == store::ChatKind::channel;
    if (client) {
      if (moderationAskedOf_.lock() != client) {
        moderationAccount_ = client->account().moderationAccount();
        moderationAskedOf_ = client;
      }
      const auto& moderator = moderationAccount_;
      context.takesReports = moderator && !moderator->empty();
      if (context.takesReports) context.moderationAccount = *moderator;
    }
    // A session the service ended sends nothing more: no composer until the
    // user signs in again.
    allowed = !(vm && vm->session().sessionEnded()) &&
              chat::composerAllowed(traits, client != nullptr, groupsSupported_);
    const bool blocked = traits.kind == store::ChatKind::direct && blockList_ &&
                         blockList_->isBlocked(QString::fromStdString(chat->peerKandroId()));
    const std::string device = encryption ? encryption->deviceState().toStdString() : "";
    const std::optional<std::string> peer =
        encryption
            ? chat::peerEncryptionState(traits, chat->peerKandroId(), encryption->peerStates())
            : std::nullopt;
    bar = chat::bottomBar(traits, blocked, device, peer);
    area = chat::bottomArea(
        BottomAreaInputs{context.isSelecting, allowed, header_.peerDeleted(), traits.groupState});
  }
  emit recomputed();
  if (context != rowContext_) {
    rowContext_ = context;
    emit rowContextChanged();
  }
  const bool connected = this->connected();
  if (allowed != composerAllowed_ || bar != bottomBar_ || area != bottomArea_ ||
      connected != connected_) {
    composerAllowed_ = allowed;
    connected_ = connected;
    bottomBar_ = bar;
    bottomArea_ = area;
    emit bottomChanged();
  }
}

}  // namespace kandro::chat
