#include "app/chat/messages/message_list_model.h"

#include <QQmlEngine>
#include <QTimer>

#include "app/chat/chat_view_model.h"
#include "app/chat/history/message_list_builder.h"
#include "app/chat/messages/app_row_environment.h"
#include "app/chat/messages/message_row_map.h"
#include "app/client/app_notifications.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/engine_services.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {
namespace {

using Role = MessageListModel::Role;
static_assert(Role::AttachmentsRole - Role::KindRole ==
              static_cast<int>(MessageField::attachments) - static_cast<int>(MessageField::kind));

MessageField fieldOf(int role) {
  return static_cast<MessageField>(role - Role::KindRole + static_cast<int>(MessageField::kind));
}

bool managesChannel(const store::Chat& chat) {
  return chat.kind() == store::ChatKind::channel && !chat.groupState() &&
         (chat.groupRole() == "owner" || chat.groupRole() == "admin");
}

}  // namespace

MessageListModel::MessageListModel(QObject* parent)
    : QAbstractListModel(parent), notices_([this](app::AppNotifications& bus) {
        connect(&bus, &app::AppNotifications::chatMessagesUpdated, this,
                [this](const QString& chatId) {
                  if (!chatUuid_) return;
                  if (store::Uuid::parse(chatId.toStdString()) == chatUuid_) onStoreChanged();
                });
      }) {
  listenToStore();
}

void MessageListModel::setEncryptionMarks(const app::E2EEMessageMarks* marks) {
  if (marks == marks_) return;
  disconnect(marksConnection_);
  marks_ = marks;
  // A mark that comes or goes changes how the rows of its message read: a
  // placeholder's title, the not-encrypted mark.
  if (marks_ != nullptr) {
    marksConnection_ = connect(marks_, &app::E2EEMessageMarks::changed, this,
                               &MessageListModel::onEncryptionMarksChanged);
  }
  onEncryptionMarksChanged();
}

void MessageListModel::onEncryptionMarksChanged() {
  if (entries_.empty()) return;
  rowMaps_.clear();
  batchMaps_.clear();
  emit dataChanged(index(0), index(count() - 1),
                   {MessageRole, WaitingShownRole, KeyLostRole, NotEncryptedRole});
}

MessageListModel::~MessageListModel() = default;

int MessageListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const ChatListEntry& entry = entries_[static_cast<std::size_t>(index.row())];
  const store::UIChatMessage& row = entry.identityRow();
  switch (role) {
    case RowIdRole:
      return QString::fromStdString(row.id.toString());
    case EntryKindRole:
      return entry.isBatch() ? QStringLiteral("forwardBatch") : QStringLiteral("message");
    case BatchRole:
      return batchMap(entry);
    case MessageRole: {
      // The view reads the rows around what it shows; maps of rows read long
      // ago are dropped rather than kept for the whole window.
      if (rowMaps_.size() >= kKeptRowMaps && rowMaps_.count(row.id) == 0) rowMaps_.clear();
      auto [it, made] = rowMaps_.try_emplace(row.id);
      if (made) it->second = messageRowMap(row, effectiveSelfId(), marks_);
      return it->second;
    }
    default:
      if (role < KindRole || role > AttachmentsRole) return {};
      return messageRowField(row, effectiveSelfId(), marks_, fieldOf(role));
  }
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
  QHash<int, QByteArray> names{{RowIdRole, "rowId"},
                               {MessageRole, "message"},
                               {EntryKindRole, "entryKind"},
                               {BatchRole, "batch"}};
  for (int role = KindRole; role <= AttachmentsRole; ++role) {
    names.insert(role, kMessageFieldNames[static_cast<std::size_t>(fieldOf(role))]);
  }
  return names;
}

void MessageListModel::setChatId(const QString& id) {
  if (id == chatId_) return;
  chatId_ = id;
  chatUuid_ = store::Uuid::parse(id.toStdString());
  emit chatIdChanged();
  openChat();
}

void MessageListModel::setSelfId(const QString& id) {
  if (id == selfId_) return;
  selfId_ = id;
  emit selfIdChanged();
  onSelfIdChanged();
}

void MessageListModel::onSelfIdChanged() {
  if (section_) section_->setSelfId(effectiveSelfId());
  // Whether a row is the user's own follows the id.
  rowMaps_.clear();
  batchMaps_.clear();
  if (!entries_.empty()) {
    emit dataChanged(index(0), index(count() - 1), {MessageRole, IsOutgoingRole, BatchRole});
  }
}

ChatViewModel* MessageListModel::chatViewModel() const { return chatVM_.data(); }

void MessageListModel::setChatViewModel(ChatViewModel* vm) {
  if (vm == chatVM_.data()) return;
  disconnect(liveRowsConnection_);
  disconnect(selfIdConnection_);
  chatVM_ = vm;
  // The own id may come from the view model.
  rowMaps_.clear();
  batchMaps_.clear();
  liveRowCount_ = vm != nullptr ? vm->messages().size() : 0;
  if (vm != nullptr) {
    liveRowsConnection_ =
        connect(vm, &ChatViewModel::messagesChanged, this, &MessageListModel::onLiveRowsChanged);
    selfIdConnection_ = connect(&vm->session(), &SessionView::selfIdChanged, this, [this] {
      if (selfId_.isEmpty()) onSelfIdChanged();
    });
  }
  emit chatViewModelChanged();
  if (section_) {
    section_->setSelfId(effectiveSelfId());
    rebuild();
  }
}

state::AppViewModel* MessageListModel::appViewModel() const { return appViewModel_.data(); }

void MessageListModel::setAppViewModel(state::AppViewModel* vm) {
  if (vm == appViewModel_.data()) return;
  appViewModel_ = vm;
  // A room's older history comes from the app state's group service unless
  // the wiring handed in a loader of its own.
  if (!historyLoader_ || loaderFromApp_) {
    HistoryLoader loader;
    if (vm && vm->groupHost()) {
      QPointer<state::AppViewModel> target(vm);
      loader = [target](const std::string& roomId, std::function<void()> done) {
        if (target && target->groupHost()) {
          target->groupHost()->loadHistoryPage(roomId, std::move(done));
        } else {
          done();
        }
      };
    }
    setHistoryLoader(std::move(loader));
    loaderFromApp_ = static_cast<bool>(historyLoader_);
  }
  emit appViewModelChanged();
  if (section_) rebuild();
}

void MessageListModel::setAtEnd(bool atEnd) {
  if (atEnd == atEnd_) return;
  atEnd_ = atEnd;
  emit atEndChanged();
}

bool MessageListModel::loadingOlder() const { return section_ && section_->loadingOlder(); }

void MessageListModel::setStorage(store::StorageService* storage) {
  storage_ = storage;
  listenToStore();
  if (section_) rebuild();
}

void MessageListModel::listenToStore() {
  if (storage_ == nullptr) return storeChanges_.reset();
  storeChanges_.listen(storage_->announcements(), [this](const store::StoreChange& change) {
    if (chatUuid_ && change.chats.contains(*chatUuid_)) onStoreChanged();
  });
}

void MessageListModel::setClock(Clock clock) { clock_ = std::move(clock); }

void MessageListModel::setHistoryLoader(HistoryLoader loader) {
  historyLoader_ = std::move(loader);
  loaderFromApp_ = false;
}

void MessageListModel::setRowEnvironment(RowEnvironment env) {
  rowEnvironment_ = std::move(env);
  if (section_) rebuild();
}

int MessageListModel::rowOf(const QString& id) const {
  const auto uuid = store::Uuid::parse(id.toStdString());
  return uuid ? rowOf(*uuid) : -1;
}

int MessageListModel::rowOf(const store::Uuid& id) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].holds(id)) return static_cast<int>(i);
  }
  return -1;
}

int MessageListModel::rowOfWire(const QString& wireId) const {
  if (wireId.isEmpty()) return -1;
  const std::string wire = wireId.toStdString();
  const auto it = std::find_if(rows_.begin(), rows_.end(),
                               [&](const store::UIChatMessage& r) { return r.wireId == wire; });
  return it == rows_.end() ? -1 : rowOf(it->id);
}

store::StorageService& MessageListModel::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the message list");
}

MessageSection::TimePoint MessageListModel::now() const {
  return clock_ ? clock_() : MessageSection::Clock::now();
}

std::string MessageListModel::effectiveSelfId() const {
  if (!selfId_.isEmpty() || chatVM_.isNull()) return selfId_.toStdString();
  return chatVM_->session().selfId().toStdString();
}

void MessageListModel::openChat() {
  ++generation_;
  const bool wasLoading = loadingOlder();
  section_.reset();
  changeCursor_.reset();
  if (!entries_.empty() || !rows_.empty()) {
    // Another chat: its rows have nothing in common with the last one's.
    beginResetModel();
    rows_.clear();
    entries_.clear();
    rowMaps_.clear();
    batchMaps_.clear();
    endResetModel();
    emit countChanged();
  }
  if (wasLoading) emit loadingOlderChanged();
  readError_.reset();
  if (!chatUuid_) {
    publishReadError();
    return;
  }

  MessageSection::Hooks hooks;
  hooks.build = [this](std::int64_t limit) {
    const auto list = makeList();
    return list ? list->rows(limit) : std::vector<store::UIChatMessage>{};
  };
  hooks.buildOlder = [this](const store::UIChatMessage& oldest, std::int64_t limit) {
    const auto list = makeList();
    return list ? list->olderRows(oldest, limit) : std::nullopt;
  };
  hooks.storedCount = [this](std::int64_t limit) {
    return storage().messageCount(*chatUuid_, limit);
  };
  hooks.serviceHistoryOpen = [this] {
    if (!historyLoader_) return false;
    store::ChatPtr chat = storage().chat(*chatUuid_);
    return chat && chat->kind() != store::ChatKind::direct && !chat->groupState() &&
           chat->historyDone() != true;
  };
  section_ = std::make_unique<MessageSection>(std::move(hooks), effectiveSelfId());
  section_->open(now());
  rebuild();
}

std::optional<ChatMessageList> MessageListModel::makeList() {
  store::ChatPtr chat = storage().chat(*chatUuid_);
  if (!chat) return std::nullopt;
  ChatMessageList list;
  list.chat = chat;
  list.selfId = effectiveSelfId();
  if (const state::AppViewModel* app = appViewModel_.data()) {
    list.contacts = app->contacts();
  } else {
    list.contacts = storage().allContacts();
  }
  list.managesChannel = managesChannel(*chat);
  if (!chatVM_.isNull()) list.liveRows = chatVM_->messages();
  list.storage = &storage();
  list.env = rowEnvironment_ ? *rowEnvironment_ : appRowEnvironment();
  builtReadReceipts_ = list.env.readReceipts;
  list.readError = &readError_;
  return list;
}

void MessageListModel::reload() { rebuild(); }

void MessageListModel::rebuild() {
  if (!section_) return;
  settle(section_->reloadRows(atEnd_));
  // The build has written and read whatever was pending.
  changeCursor_ = storage().changeCursor();
}

void MessageListModel::settle(const MessageSection::ReloadResult& result) {
  applyRows(section_->rows());
  publishReadError();
  emitScroll(result);
}

void MessageListModel::publishReadError() {
  const QString text = readError_ ? QString::fromStdString(*readError_) : QString();
  if (text == historyReadError_) return;
  historyReadError_ = text;
  emit historyReadErrorChanged();
}

void MessageListModel::emitScroll(const MessageSection::ReloadResult& result) {
  switch (result.scroll) {
    case MessageSection::Scroll::none:
      return;
    case MessageSection::Scroll::toAnchor: {
      const int row = result.anchor ? rowOf(QString::fromStdString(result.anchor->toString())) : -1;
      if (row >= 0) emit anchorRequested(row);
      return;
    }
    case MessageSection::Scroll::toEndInstant:
      instantScroll_ = true;
      emit scrollToEndRequested();
      instantScroll_ = false;
      return;
    case MessageSection::Scroll::toEndAnimated:
      emit scrollToEndRequested();
      return;
  }
}

void MessageListModel::onLiveRowsChanged() {
  const std::size_t live = chatVM_.isNull() ? 0 : chatVM_->messages().size();
  if (live == liveRowCount_) return;
  liveRowCount_ = live;
  rebuild();
}

void MessageListModel::loadOlder() {
  if (!section_) return;
  switch (section_->loadOlder(now())) {
    case MessageSection::OlderPage::none:
      return;
    case MessageSection::OlderPage::local:
      settle(section_->addOlderPage(atEnd_));
      return;
    case MessageSection::OlderPage::service:
      emit loadingOlderChanged();
      if (store::ChatPtr chat = storage().chat(*chatUuid_)) startHistoryPage(chat->peerKandroId());
      return;
  }
}

void MessageListModel::startHistoryPage(const std::string& roomId) {
  const std::uint64_t generation = generation_;
  QPointer<MessageListModel> self(this);
  historyLoader_(roomId, [self, generation] {
    if (self.isNull() || self->generation_ != generation || !self->section_) return;
    self->section_->servicePageFinished();
    emit self->loadingOlderChanged();
    QTimer::singleShot(MessageSection::kServiceAnchorHold, self.data(), [self, generation] {
      if (self.isNull() || self->generation_ != generation || !self->section_) return;
      self->section_->releaseAnchorIfIdle();
    });
  });
}

void MessageListModel::classBegin() {
  notices_.followEngineOf(this);
  if (marks_ == nullptr) {
    setEncryptionMarks(app::providedByEngine<app::E2EEMessageMarks>(qmlEngine(this)));
  }
  if (storage_ != nullptr) return;
  storage_ = app::providedByEngine<store::StorageService>(qmlEngine(this));
  listenToStore();
}

}  // namespace kandro::chat
