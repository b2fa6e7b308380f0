#include "app/chat/detail/chat_detail_state.h"

#include <QQmlEngine>
#include <QTimer>
#include <QUrl>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_notices.h"
#include "app/client/connection_rules.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/client/sdk_bridge.h"
#include "app/people/profiles/profile_store.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

ChatDetailState::ChatDetailState(QObject* parent)
    : QObject(parent),
      draft_(new ChatScreenDraft(*this)),
      selection_(new ChatScreenSelection(*this)),
      confirmations_(new ChatScreenConfirmations(*this)),
      header_(new ChatScreenHeader(*this)),
      notices_(new ChatScreenNotices(*this)),
      quote_(new ChatScreenQuote(*this)),
      editing_(new ChatScreenEditing(*this)) {
  connect(selection_, &ChatScreenSelection::modeChanged, this, &ChatDetailState::recompute);
  scheduler_ = [this](std::chrono::milliseconds delay, std::function<void()> block) {
    QTimer::singleShot(delay, this, std::move(block));
  };
  // What the service's greeting announced to the client of the moment.
  groupsSupported_ = [this] {
    const auto& client = vm() ? vm()->session().client() : nullptr;
    return client && app::groupsSupported(client->handle());
  };
  recompute();
}

ChatDetailState::~ChatDetailState() {
  // A screen that goes away while shown still hands back the visible chat
  // and stops its signals towards the peer.
  if (screen_.onScreen) leave();
  dropSubscriptions();
}

ChatViewModel* ChatDetailState::chatViewModel() const { return vm_.data(); }

void ChatDetailState::setChatViewModel(ChatViewModel* vm) {
  if (vm == vm_.data()) return;
  vm_ = vm;
  watchModels();
  reloadChat();
  emit modelsChanged();
}

state::AppViewModel* ChatDetailState::appViewModel() const { return appVM_.data(); }

void ChatDetailState::setAppViewModel(state::AppViewModel* appVM) {
  if (appVM == appVM_.data()) return;
  appVM_ = appVM;
  watchModels();
  reloadChat();
  emit modelsChanged();
}

void ChatDetailState::setChatId(const QString& id) {
  if (id == chatId_) return;
  if (screen_.onScreen) leave();
  chatId_ = id;
  screen_ = ChatScreenState{};
  draft_->reset();
  selection_->reset();
  confirmations_->reset();
  notices_->reset();
  reloadChat();
  emit chatIdChanged();
  emit onScreenChanged();
  emit olderArmedChanged();
  emit openedAtNewestChanged();
  emit endInSightChanged();
  emit refreshTriggerChanged();
  emit isInputFocusedChanged();
  emit selection_->selectionChanged();
}

void ChatDetailState::setGroupsSupported(std::function<bool()> supported) {
  groupsSupported_ = std::move(supported);
  recompute();
}

void ChatDetailState::setEncryption(std::shared_ptr<ChatEncryption> encryption) {
  for (const auto& c : encryptionWatches_) disconnect(c);
  encryptionWatches_.clear();
  encryption_ = std::move(encryption);
  if (encryption_) {
    encryptionWatches_.push_back(connect(encryption_.get(), &ChatEncryption::deviceStateChanged,
                                         this, &ChatDetailState::onDeviceStateChanged));
    encryptionWatches_.push_back(connect(encryption_.get(), &ChatEncryption::peerStatesChanged,
                                         this, &ChatDetailState::recompute));
    encryptionWatches_.push_back(connect(encryption_.get(), &ChatEncryption::changedPeersChanged,
                                         this, &ChatDetailState::bannersChanged));
  }
  recompute();
}

void ChatDetailState::onDeviceStateChanged() {
  const QString state = encryption_ ? encryption_->deviceState() : QString();
  if (screen_.onScreen && state != refreshedForState_) refreshPeerState();
  recompute();
}

void ChatDetailState::refreshPeerState() {
  refreshedForState_ = encryption_ ? encryption_->deviceState() : QString();
  if (!encryption_ || !chat_ || chat_->kind() != store::ChatKind::direct) return;
  encryption_->refreshPeerState(QString::fromStdString(chat_->peerKandroId()));
}

void ChatDetailState::setRooms(ScreenRooms* rooms) {
  rooms_ = rooms;
  watchRooms();
  emit headerChanged();
}

void ChatDetailState::watchRooms() {
  disconnect(roomsWatch_);
  roomsWatch_ = {};
  ScreenRooms* rooms = roomsService();
  if (!rooms) return;
  QPointer<ChatDetailState> self(this);
  roomsWatch_ = rooms->watchRoomEncryption(this, [self](const std::string& roomId) {
    if (self && self->chat_ && self->chat_->kind() != store::ChatKind::direct &&
        self->chat_->peerKandroId() == roomId) {
      emit self->headerChanged();
    }
  });
}

void ChatDetailState::watchModels() {
  watchRooms();
  for (const auto& c : modelWatches_) disconnect(c);
  modelWatches_.clear();
  if (auto* app = appVM()) {
    modelWatches_.push_back(
        connect(app, &state::AppViewModel::chatsChanged, this, &ChatDetailState::reloadChat));
  }
  if (auto* chatVM = vm()) {
    modelWatches_.push_back(connect(&chatVM->session(), &SessionView::connectedChanged, this,
                                    &ChatDetailState::recompute));
    // A peer's account marked deleted changes the header and the bar.
    modelWatches_.push_back(connect(&chatVM->profileStore(), &profile::ProfileStore::peersChanged,
                                    this, &ChatDetailState::recompute));
    // A send takes the waiting quote along just after it empties the field.
    modelWatches_.push_back(connect(chatVM, &ChatViewModel::inputChanged, quote_,
                                    &ChatScreenQuote::pendingQuoteChanged, Qt::QueuedConnection));
    modelWatches_.push_back(connect(chatVM, &ChatViewModel::oversizedVideoChanged, draft_,
                                    &ChatScreenDraft::oversizedVideoChanged));
  }
}

void ChatDetailState::reloadChat() {
  store::ChatPtr found;
  const auto id = store::Uuid::parse(chatId_.toStdString());
  if (id && appVM()) {
    for (const auto& chat : appVM()->chats()) {
      if (chat && chat->id() == *id) {
        found = chat;
        break;
      }
    }
  }
  // The store hands out one object per row, so a changed field of the same
  // chat shows up here as well: always publish.
  const bool appeared = !chat_ && found;
  chat_ = found;
  emit chatChanged();
  recompute();
  emit bannersChanged();
  // A screen shown before its chat reached the app state's list opens now.
  if (appeared && screen_.onScreen) open();
}

void ChatDetailState::recompute() {
  ChatRowContext context;
  context.isSelecting = selection_->isSelecting();
  bool allowed = false;
  BottomBar bar = BottomBar::composer;
  BottomArea area = BottomArea::none;
  if (chat_) {
    const ChatTraits traits = ChatTraits::of(*chat_);
    const auto& client = vm() ? vm()->session().client() : nullptr;
    context.selectable = chat::selectable(traits);
    context.writable = chat::writable(traits);
    context.reactable = chat::reactable(traits);
    context.managesChannel = chat::managesChannel(traits);
    context.isChannel = traits.kind == store::ChatKind::channel;
    if (client) {
      if (moderationAskedOf_.lock() != client) {
        moderationAccount_ = client->moderationAccount();
        moderationAskedOf_ = client;
      }
      const auto& moderator = moderationAccount_;
      context.takesReports = moderator && !moderator->empty();
      if (context.takesReports) context.moderationAccount = *moderator;
    }
    allowed = chat::composerAllowed(traits, client != nullptr, groupsSupported_);
    const bool blocked = traits.kind == store::ChatKind::direct && blockList_ &&
                         blockList_->isBlocked(QString::fromStdString(chat_->peerKandroId()));
    const std::string device = encryption_ ? encryption_->deviceState().toStdString() : "";
    const std::optional<std::string> peer =
        encryption_
            ? chat::peerEncryptionState(traits, chat_->peerKandroId(), encryption_->peerStates())
            : std::nullopt;
    bar = chat::bottomBar(traits, blocked, device, peer);
    area = chat::bottomArea(BottomAreaInputs{vm() && vm()->session().connected(),
                                             selection_->isSelecting(), allowed,
                                             header_->peerDeleted(), traits.groupState});
  }
  // The header's mark and the banners follow the chat, the encryption
  // states and the connection, all of which end up here.
  emit headerChanged();
  emit bannersChanged();
  if (context != rowContext_) {
    rowContext_ = context;
    emit rowContextChanged();
  }
  if (allowed != composerAllowed_ || bar != bottomBar_ || area != bottomArea_) {
    composerAllowed_ = allowed;
    bottomBar_ = bar;
    bottomArea_ = area;
    emit bottomChanged();
  }
}

void ChatDetailState::setBlockList(contacts::BlockList* list) {
  if (list == blockList_.data()) return;
  disconnect(blockWatch_);
  blockList_ = list;
  if (list) {
    blockWatch_ =
        connect(list, &contacts::BlockList::idsChanged, this, &ChatDetailState::recompute);
  }
  recompute();
}

void ChatDetailState::classBegin() {
  // The run's encryption status, unless the screen was given a source.
  if (!encryption_) {
    if (auto* status = app::providedByEngine<app::E2EEStatus>(qmlEngine(this))) {
      setEncryption(chatEncryptionOver(*status));
    }
  }
  if (blockList_) return;
  if (auto* given = app::providedByEngine<contacts::BlockList>(qmlEngine(this))) {
    setBlockList(given);
  }
}

void ChatDetailState::unblockPeer() {
  if (chat_ && blockList_ && chat_->kind() == store::ChatKind::direct) {
    blockList_->block(QString::fromStdString(chat_->peerKandroId()), false);
  }
}

QString ChatDetailState::peerId() const {
  return chat_ ? QString::fromStdString(chat_->peerKandroId()) : QString();
}

void ChatDetailState::setWallpaper(const QString& id) {
  if (id.toStdString() == screen_.wallpaper) return;
  screen_.wallpaper = id.toStdString();
  emit wallpaperChanged();
}

QString ChatDetailState::kind() const {
  return chat_ ? QString::fromUtf8(store::rawValue(chat_->kind())) : QString();
}

bool ChatDetailState::isGroup() const { return chat_ && chat_->kind() != store::ChatKind::direct; }

QString ChatDetailState::groupState() const {
  return chat_ && chat_->groupState() ? QString::fromStdString(*chat_->groupState()) : QString();
}

void ChatDetailState::setOnScreen(bool v) {
  if (screen_.onScreen == v) return;
  screen_.onScreen = v;
  emit onScreenChanged();
}

void ChatDetailState::setOlderArmed(bool v) {
  if (screen_.olderArmed == v) return;
  screen_.olderArmed = v;
  emit olderArmedChanged();
}

void ChatDetailState::setOpenedAtNewest(bool v) {
  if (screen_.openedAtNewest == v) return;
  screen_.openedAtNewest = v;
  emit openedAtNewestChanged();
}

void ChatDetailState::setEndInSight(bool v) {
  if (screen_.endInSight == v) return;
  screen_.endInSight = v;
  emit endInSightChanged();
}

QString ChatDetailState::refreshTrigger() const {
  return QString::fromStdString(screen_.refreshTrigger.toString());
}

void ChatDetailState::newRefreshTrigger() {
  screen_.refreshTrigger = store::Uuid::random();
  emit refreshTriggerChanged();
}

void ChatDetailState::setInputFocused(bool v) {
  if (screen_.isInputFocused == v) return;
  screen_.isInputFocused = v;
  emit isInputFocusedChanged();
}

bool ChatDetailState::isGroupLink(const QString& url) const {
  const QString prefix = QStringLiteral("https://") + app::serviceHost().toLower() + "/g/";
  return url.startsWith(prefix, Qt::CaseInsensitive) && url.size() > prefix.size();
}

bool ChatDetailState::opensExternally(const QString& url) const {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  const QString scheme = parsed.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

store::StorageService& ChatDetailState::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the chat screen");
}

ScreenRooms* ChatDetailState::roomsService() const {
  if (rooms_) return rooms_;
  return appVM() ? dynamic_cast<ScreenRooms*>(appVM()->groupHost()) : nullptr;
}

ChannelReactionsPort* ChatDetailState::channelCounts() const {
  ScreenRooms* rooms = roomsService();
  return rooms ? rooms->channelReactions() : nullptr;
}

bool ChatDetailState::connected() const { return vm() && vm()->session().connected(); }

}  // namespace kandro::chat
