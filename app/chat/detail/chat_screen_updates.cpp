#include "app/chat/detail/chat_screen_updates.h"

#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_screen_capabilities.h"
#include "app/chat/detail/chat_screen_composer.h"
#include "app/chat/detail/chat_screen_header.h"
#include "app/chat/detail/chat_screen_list.h"
#include "app/chat/detail/screen_chat.h"
#include "app/people/profiles/profile_store.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

ChatScreenUpdates::ChatScreenUpdates(const ScreenChat& screen, QObject* parent,
                                     ChatScreenCapabilities& capabilities,
                                     ChatScreenComposer& composer, ChatScreenList& list,
                                     ChatScreenHeader& header, Inputs inputs)
    : QObject(parent),
      screen_(screen),
      capabilities_(capabilities),
      composer_(composer),
      list_(list),
      header_(header),
      inputs_(std::move(inputs)) {}

void ChatScreenUpdates::followModels() {
  followRooms();
  for (const auto& c : modelWatches_) disconnect(c);
  modelWatches_.clear();
  ChatScreenCapabilities* capabilities = &capabilities_;
  if (auto* app = screen_.appViewModel()) {
    modelWatches_.push_back(
        connect(app, &state::AppViewModel::chatsChanged, this, [this] { inputs_.reloadChat(); }));
  }
  if (auto* chatVM = screen_.chatViewModel()) {
    modelWatches_.push_back(connect(&chatVM->session(), &SessionView::connectedChanged,
                                    capabilities, &ChatScreenCapabilities::recompute));
    // A peer's account marked deleted changes the header and the bar.
    modelWatches_.push_back(connect(&chatVM->profileStore().peers(),
                                    &profile::PeerProfiles::peersChanged, capabilities,
                                    &ChatScreenCapabilities::recompute));
    ChatScreenComposer* composer = &composer_;
    // A send takes the waiting quote along just after it empties the field.
    modelWatches_.push_back(connect(chatVM->composer(), &ChatComposer::inputChanged,
                                    composer->quote(), &ChatScreenQuote::pendingQuoteChanged,
                                    Qt::QueuedConnection));
    modelWatches_.push_back(connect(&chatVM->files(), &ChatFiles::oversizedVideoChanged,
                                    composer->draft(), &ChatScreenDraft::oversizedVideoChanged));
  }
}

void ChatScreenUpdates::followRooms() {
  disconnect(roomsWatch_);
  roomsWatch_ = {};
  ScreenRooms* rooms = screen_.roomsService();
  if (!rooms) return;
  QPointer<ChatScreenUpdates> self(this);
  roomsWatch_ = rooms->watchRoomEncryption(this, [self](const std::string& roomId) {
    if (!self) return;
    const store::ChatPtr& chat = self->screen_.chat();
    if (chat && chat->kind() != store::ChatKind::direct && chat->peerKandroId() == roomId) {
      emit self->header_.markChanged();
    }
  });
}

bool ChatScreenUpdates::isScreenChat(const QString& chatId) const {
  const auto id = store::Uuid::parse(chatId.toStdString());
  const store::ChatPtr& chat = screen_.chat();
  return id && chat && *id == chat->id();
}

void ChatScreenUpdates::startShown() {
  stopShown();
  ChatScreenList* list = &list_;
  const auto refreshIfShown = [this, list](const QString& chatId) {
    if (isScreenChat(chatId)) list->refresh();
  };
  storedChanges_.listen(screen_.storage().announcements(),
                        [this, list](const store::StoreChange& change) {
                          const store::ChatPtr& chat = screen_.chat();
                          if (chat && change.chats.contains(chat->id())) list->refresh();
                          // A contact may now be linked to the chat (or
                          // renamed): the record is read again, whichever
                          // contact it was.
                          if (change.contacts) inputs_.reloadChat();
                        });
  app::AppNotifications* bus = bus_.data();
  if (!bus) return;
  busWatches_.push_back(
      connect(bus, &app::AppNotifications::chatDeleted, this, [this](const QString& chatId) {
        if (isScreenChat(chatId)) emit dismissRequested();
      }));
  // The app asked to show this chat again: the rows are read anew.
  busWatches_.push_back(connect(bus, &app::AppNotifications::showChat, this, refreshIfShown));
}

void ChatScreenUpdates::stopShown() {
  for (const auto& c : busWatches_) disconnect(c);
  busWatches_.clear();
  storedChanges_.reset();
}

void ChatScreenUpdates::applicationActivated() {
  inputs_.markChatRead();
  const store::ChatPtr& chat = screen_.chat();
  state::AppViewModel* app = screen_.appViewModel();
  if (chat && app) app->activity().startPresencePolling(*chat);
}

void ChatScreenUpdates::returnedToScreen(int rowsShown) {
  applicationActivated();
  const store::ChatPtr& chat = screen_.chat();
  if (!chat) return;
  store::FetchDescriptor<store::KandroChatMessage> d;
  d.predicate = store::message_col::chatId == chat->id();
  const auto stored = screen_.storage().context().fetchCount(d);
  const std::int64_t count = stored.ok() ? *stored : -1;
  logActivity(
      QStringLiteral("[Chat] back on screen: %1 rows shown, %2 stored").arg(rowsShown).arg(count));
}

void ChatScreenUpdates::wentToBackground() {
  const store::ChatPtr& chat = screen_.chat();
  state::AppViewModel* app = screen_.appViewModel();
  if (chat && app) app->activity().stopChatSignals(*chat);
}

}  // namespace kandro::chat
