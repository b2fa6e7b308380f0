#include "app/chat/detail/chat_detail_state.h"

#include <QQmlEngine>
#include <QTimer>

#include "app/chat/chat_view_model.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

ChatDetailState::ChatDetailState(QObject* parent)
    : QObject(parent),
      encryptionFeed_(new ChatEncryptionFeed(this)),
      selection_(
          new ChatScreenSelection(shared_, this,
                                  {.selectable = [this] { return capabilities_->selectable(); },
                                   .quote =
                                       [this](std::vector<store::QuoteItem> items) {
                                         composer_->quote()->quote(std::move(items));
                                       }})),
      confirmations_(new ChatScreenConfirmations(shared_, this)),
      header_(new ChatScreenHeader(shared_, this, *encryptionFeed_)),
      capabilities_(
          new ChatScreenCapabilities(shared_, this, *encryptionFeed_, *header_, *selection_)),
      notices_(new ChatScreenNotices(shared_, this, *encryptionFeed_, *header_, *capabilities_)),
      list_(new ChatScreenList(shared_, this)),
      rowActions_(new ChatScreenRowActions(shared_, this, *capabilities_,
                                           [this] { return composer_->filePicker(); })),
      composer_(new ChatScreenComposer(shared_, this, *capabilities_, *selection_)),
      gifForward_(new ChatScreenGifForward(shared_, this)),
      encryption_(new ChatScreenEncryption(shared_, this, *encryptionFeed_, *list_)),
      updates_(new ChatScreenUpdates(
          shared_, this, *capabilities_, *composer_, *list_, *header_,
          {.reloadChat = [this] { reloadChat(); }, .markChatRead = [this] { markChatRead(); }})) {
  // A new chat record has the parts that show its texts tell so.
  connect(this, &ChatDetailState::chatChanged, confirmations_,
          &ChatScreenConfirmations::textsChanged);
  connect(this, &ChatDetailState::chatChanged, header_, &ChatScreenHeader::textChanged);
  connect(this, &ChatDetailState::chatChanged, notices_, &ChatScreenNotices::textsChanged);
  connect(confirmations_, &ChatScreenConfirmations::dismissRequested, this,
          &ChatDetailState::dismissRequested);
  connect(updates_, &ChatScreenUpdates::dismissRequested, this, &ChatDetailState::dismissRequested);
  connect(selection_, &ChatScreenSelection::modeChanged, capabilities_,
          &ChatScreenCapabilities::recompute);
  // A new device state first has a shown direct chat ask for its peer's
  // state, then the bottom bar decides again; new peer states and a new
  // source decide again too, and changed keys show in the banners.
  connect(encryptionFeed_, &ChatEncryptionFeed::deviceStateChanged, encryption_,
          &ChatScreenEncryption::onDeviceStateChanged);
  connect(encryptionFeed_, &ChatEncryptionFeed::deviceStateChanged, capabilities_,
          &ChatScreenCapabilities::recompute);
  connect(encryptionFeed_, &ChatEncryptionFeed::peerStatesChanged, capabilities_,
          &ChatScreenCapabilities::recompute);
  connect(encryptionFeed_, &ChatEncryptionFeed::replaced, capabilities_,
          &ChatScreenCapabilities::recompute);
  connect(encryptionFeed_, &ChatEncryptionFeed::changedPeersChanged, notices_,
          &ChatScreenNotices::bannersChanged);
  // The header's mark and the banners follow the chat, the encryption
  // states and the connection, all of which end up in a recompute.
  connect(capabilities_, &ChatScreenCapabilities::recomputed, header_,
          &ChatScreenHeader::markChanged);
  connect(capabilities_, &ChatScreenCapabilities::recomputed, notices_,
          &ChatScreenNotices::bannersChanged);
  connect(capabilities_, &ChatScreenCapabilities::bottomChanged, composer_->draft(),
          &ChatScreenDraft::acceptsDropsChanged);
  shared_.setScheduler([this](std::chrono::milliseconds delay, std::function<void()> block) {
    QTimer::singleShot(delay, this, std::move(block));
  });
  shared_.setStorage([this]() -> store::StorageService& {
    return app::givenOrProvided(storage_, qmlEngine(this), "the chat screen");
  });
  capabilities_->recompute();
}

ChatDetailState::~ChatDetailState() {
  // A screen that goes away while shown still hands back the visible chat
  // and stops its signals towards the peer.
  if (list_->onScreen()) leave();
  updates_->stopShown();
}

void ChatDetailState::setChatViewModel(ChatViewModel* vm) {
  if (vm == chatViewModel()) return;
  shared_.setChatViewModel(vm);
  updates_->followModels();
  reloadChat();
  emit modelsChanged();
}

void ChatDetailState::setAppViewModel(state::AppViewModel* appVM) {
  if (appVM == appViewModel()) return;
  shared_.setAppViewModel(appVM);
  updates_->followModels();
  reloadChat();
  emit modelsChanged();
}

void ChatDetailState::setChatId(const QString& id) {
  if (id == chatId_) return;
  if (list_->onScreen()) leave();
  chatId_ = id;
  composer_->reset();
  selection_->reset();
  confirmations_->reset();
  notices_->reset();
  list_->reset();
  reloadChat();
  emit chatIdChanged();
  emit selection_->selectionChanged();
}

void ChatDetailState::setRooms(ScreenRooms* rooms) {
  shared_.setRooms(rooms);
  updates_->followRooms();
  emit header_->markChanged();
}

void ChatDetailState::reloadChat() {
  store::ChatPtr found;
  const auto id = store::Uuid::parse(chatId_.toStdString());
  if (id && appViewModel()) {
    for (const auto& chat : appViewModel()->chats()) {
      if (chat && chat->id() == *id) {
        found = chat;
        break;
      }
    }
  }
  // The store hands out one object per row, so a changed field of the same
  // chat shows up here as well: always publish.
  const bool appeared = !chat() && found;
  shared_.setChat(found);
  emit chatChanged();
  capabilities_->recompute();
  emit notices_->bannersChanged();
  // A screen shown before its chat reached the app state's list opens now.
  if (appeared && list_->onScreen()) open();
}

void ChatDetailState::classBegin() {
  const QQmlEngine* engine = qmlEngine(this);
  // The run's encryption status, unless the screen was given a source.
  if (!encryption_->source()) {
    if (auto* status = app::providedByEngine<app::E2EEStatus>(engine)) {
      encryption_->setSource(chatEncryptionOver(*status));
    }
  }
  if (!updates_->bus()) updates_->setBus(app::providedByEngine<app::AppNotifications>(engine));
}

void ChatDetailState::setServices(ChatDetailServices* services) {
  if (services == nullptr || services_ != nullptr) return;
  services_ = services;
  emit servicesChanged();
  if (!capabilities_->blockList() && services->blockList() != nullptr) {
    capabilities_->setBlockList(services->blockList());
  }
}

QString ChatDetailState::peerId() const { return shared_.peerId(); }

QString ChatDetailState::kind() const {
  const store::ChatPtr& chat = shared_.chat();
  return chat ? QString::fromUtf8(store::rawValue(chat->kind())) : QString();
}

bool ChatDetailState::isGroup() const {
  const store::ChatPtr& chat = shared_.chat();
  return chat && chat->kind() != store::ChatKind::direct;
}

QString ChatDetailState::groupState() const {
  const store::ChatPtr& chat = shared_.chat();
  return chat && chat->groupState() ? QString::fromStdString(*chat->groupState()) : QString();
}

store::StorageService& ChatDetailState::storage() const { return shared_.storage(); }

ScreenRooms* ChatDetailState::roomsService() const { return shared_.roomsService(); }

}  // namespace kandro::chat
