#include "app/chat/messages/message_list_model.h"

#include "app/chat/chat_view_model.h"
#include "app/chat/history/message_list_builder.h"
#include "app/chat/messages/message_row_map.h"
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

MessageListModel::MessageListModel(QObject* parent) : QAbstractListModel(parent) {
  // A store change of the open chat puts what was logged in place, or
  // builds the window again.
  connect(&sources_, &MessageListSources::chatChanged, this, [this] {
    if (!section_) return;
    if (!applyStoreChanges()) rebuild();
  });
  connect(&sources_, &MessageListSources::buildChanged, this, [this] {
    if (section_) rebuild();
  });
  // A mark that comes or goes changes how the rows of its message read: a
  // placeholder's title, the not-encrypted mark.
  connect(&sources_, &MessageListSources::marksChanged, this, [this] {
    if (shown_.entries().empty()) return;
    shown_.forgetMaps();
    emit dataChanged(index(0), index(count() - 1),
                     {MessageRole, WaitingShownRole, KeyLostRole, NotEncryptedRole});
  });
}

MessageListModel::~MessageListModel() = default;

void MessageListModel::EntriesView::beginRemove(int first, int last) {
  model_.beginRemoveRows({}, first, last);
}
void MessageListModel::EntriesView::endRemove() { model_.endRemoveRows(); }
void MessageListModel::EntriesView::beginMove(int from, int to) {
  model_.beginMoveRows({}, from, from, {}, to);
}
void MessageListModel::EntriesView::endMove() { model_.endMoveRows(); }
void MessageListModel::EntriesView::beginInsert(int first, int last) {
  model_.beginInsertRows({}, first, last);
}
void MessageListModel::EntriesView::endInsert() { model_.endInsertRows(); }
void MessageListModel::EntriesView::changed(int first, int last) {
  emit model_.dataChanged(model_.index(first), model_.index(last));
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const ChatListEntry& entry = shown_.entries()[static_cast<std::size_t>(index.row())];
  const store::UIChatMessage& row = entry.identityRow();
  switch (role) {
    case RowIdRole:
      return QString::fromStdString(row.id.toString());
    case EntryKindRole:
      return entry.isBatch() ? QStringLiteral("forwardBatch") : QStringLiteral("message");
    case BatchRole:
      return batchMap(entry);
    case MessageRole:
      return shown_.messageMap(
          row.id, [&] { return messageRowMap(row, effectiveSelfId(), sources_.marks()); });
    default:
      if (role < KindRole || role > AttachmentsRole) return {};
      return messageRowField(row, effectiveSelfId(), sources_.marks(), fieldOf(role));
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
  sources_.setChat(store::Uuid::parse(id.toStdString()));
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
  shown_.forgetMaps();
  if (!shown_.entries().empty()) {
    emit dataChanged(index(0), index(count() - 1), {MessageRole, IsOutgoingRole, BatchRole});
  }
}

ChatViewModel* MessageListModel::chatViewModel() const { return viewRows_.viewModel(); }

void MessageListModel::setChatViewModel(ChatViewModel* vm) {
  if (vm == viewRows_.viewModel()) return;
  // The own id may come from the view model.
  shown_.forgetMaps();
  viewRows_.follow(
      vm, *this, [this] { rebuild(); },
      [this] {
        if (selfId_.isEmpty()) onSelfIdChanged();
      });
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
  history_.followApp(vm);
  emit appViewModelChanged();
  if (section_) rebuild();
}

void MessageListModel::setAtEnd(bool atEnd) {
  if (atEnd == atEnd_) return;
  atEnd_ = atEnd;
  emit atEndChanged();
}

bool MessageListModel::loadingOlder() const { return section_ && section_->loadingOlder(); }

int MessageListModel::rowOf(const QString& id) const {
  const auto uuid = store::Uuid::parse(id.toStdString());
  return uuid ? shown_.rowOf(*uuid) : -1;
}

int MessageListModel::rowOfWire(const QString& wireId) const {
  return shown_.rowOfWire(wireId.toStdString());
}

std::string MessageListModel::effectiveSelfId() const {
  return selfId_.isEmpty() ? viewRows_.selfId() : selfId_.toStdString();
}

void MessageListModel::openChat() {
  history_.nextChat();
  const bool wasLoading = loadingOlder();
  section_.reset();
  storeEdits_.reset();
  if (!shown_.entries().empty() || !shown_.rows().empty()) {
    // Another chat: its rows have nothing in common with the last one's.
    beginResetModel();
    shown_.clear();
    endResetModel();
    emit countChanged();
  }
  if (wasLoading) emit loadingOlderChanged();
  readError_.error.reset();
  const std::optional<store::Uuid>& chatUuid = sources_.chat();
  if (!chatUuid) {
    if (readError_.publish()) emit historyReadErrorChanged();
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
    return sources_.storage().messages().messageCount(*sources_.chat(), limit);
  };
  hooks.serviceHistoryOpen = [this] {
    if (!history_.available()) return false;
    store::ChatPtr chat = sources_.storage().chats().chat(*sources_.chat());
    return chat && chat->kind() != store::ChatKind::direct && !chat->groupState() &&
           chat->historyDone() != true;
  };
  section_ = std::make_unique<MessageSection>(std::move(hooks), effectiveSelfId());
  section_->open(sources_.now());
  rebuild();
}

std::optional<ChatMessageList> MessageListModel::makeList() {
  store::StorageService& storage = sources_.storage();
  store::ChatPtr chat = storage.chats().chat(*sources_.chat());
  if (!chat) return std::nullopt;
  ChatMessageList list;
  list.chat = chat;
  list.selfId = effectiveSelfId();
  if (const state::AppViewModel* app = appViewModel_.data()) {
    list.contacts = app->contacts();
  } else {
    list.contacts = storage.chats().allContacts();
  }
  list.managesChannel = managesChannel(*chat);
  if (const ChatViewModel* vm = viewRows_.viewModel()) list.liveRows = vm->messages();
  list.storage = &storage;
  list.env = sources_.rowEnvironment();
  storeEdits_.builtWith(list.env.readReceipts);
  list.readError = &readError_.error;
  return list;
}

void MessageListModel::reload() { rebuild(); }

void MessageListModel::rebuild() {
  if (!section_) return;
  settle(section_->reloadRows(atEnd_));
  // The build has written and read whatever was pending.
  storeEdits_.builtAt(sources_.storage().changeCursor());
}

void MessageListModel::settle(const MessageSection::ReloadResult& result) {
  if (shown_.show(section_->rows(), effectiveSelfId())) emit countChanged();
  if (readError_.publish()) emit historyReadErrorChanged();
  emitScroll(result);
}

void MessageListModel::emitScroll(const MessageSection::ReloadResult& result) {
  switch (result.scroll) {
    case MessageSection::Scroll::none:
      return;
    case MessageSection::Scroll::toAnchor: {
      const int row = result.anchor ? shown_.rowOf(*result.anchor) : -1;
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

void MessageListModel::loadOlder() {
  if (!section_) return;
  switch (section_->loadOlder(sources_.now())) {
    case MessageSection::OlderPage::none:
      return;
    case MessageSection::OlderPage::local:
      settle(section_->addOlderPage(atEnd_));
      return;
    case MessageSection::OlderPage::service:
      emit loadingOlderChanged();
      if (store::ChatPtr chat = sources_.storage().chats().chat(*sources_.chat())) {
        history_.fetch(
            chat->peerKandroId(), *this,
            [this] {
              if (!section_) return false;
              section_->servicePageFinished();
              emit loadingOlderChanged();
              return true;
            },
            [this] {
              if (section_) section_->releaseAnchorIfIdle();
            });
      }
      return;
  }
}

}  // namespace kandro::chat
