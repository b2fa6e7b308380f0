#include "app/chat/chatlist/chat_peek_model.h"

#include <QQmlEngine>

#include <unordered_map>

#include "app/chat/chat_view_model.h"
#include "app/chat/history/message_list_builder.h"
#include "app/chat/messages/app_row_environment.h"
#include "app/chat/messages/forwarded_batch_map.h"
#include "app/chat/messages/message_row_map.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/engine_services.h"
#include "app/platform/app_language.h"
#include "app/receipts/receipt_watermarks.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

namespace {}  // namespace

ChatPeekModel::ChatPeekModel(QObject* parent) : QAbstractListModel(parent), storage_(nullptr) {
  listenToStore();
}

void ChatPeekModel::listenToStore() {
  if (storage_ == nullptr) return storeChanges_.reset();
  storeChanges_.listen(storage_->announcements(), [this](const store::StoreChange& change) {
    if (chatUuid_ && change.chats.contains(*chatUuid_)) reload();
  });
}

ChatPeekModel::~ChatPeekModel() {
  // A peek closed by its owner going away is no longer on screen either.
  if (active_ && appVM_) appVM_->screen().setPeeking(false);
}

state::AppViewModel* ChatPeekModel::appViewModel() const { return appVM_.data(); }
ChatViewModel* ChatPeekModel::chatViewModel() const { return chatVM_.data(); }

void ChatPeekModel::setAppViewModel(state::AppViewModel* vm) {
  if (vm == appVM_) return;
  if (active_ && appVM_) appVM_->screen().setPeeking(false);
  appVM_ = vm;
  if (active_ && appVM_) appVM_->screen().setPeeking(true);
  emit modelsChanged();
  reload();
}

void ChatPeekModel::setChatViewModel(ChatViewModel* vm) {
  if (vm == chatVM_) return;
  chatVM_ = vm;
  emit modelsChanged();
  reload();
}

void ChatPeekModel::setStorage(store::StorageService* storage) {
  storage_ = storage;
  listenToStore();
  reload();
}

void ChatPeekModel::setChatId(const QString& id) {
  if (id == chatId_) return;
  chatId_ = id;
  chatUuid_ = store::Uuid::parse(id.toStdString());
  emit chatChanged();
  reload();
}

store::ChatPtr ChatPeekModel::chat() const {
  if (!chatUuid_ || !appVM_) return nullptr;
  for (const auto& chat : appVM_->chats()) {
    if (chat->id() == *chatUuid_) return chat;
  }
  return nullptr;
}

QString ChatPeekModel::title() const {
  const auto c = chat();
  return c ? QString::fromStdString(c->title()) : QString();
}

bool ChatPeekModel::isGroup() const {
  const auto c = chat();
  return c && c->kind() != store::ChatKind::direct;
}

void ChatPeekModel::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (appVM_) appVM_->screen().setPeeking(active);
  emit activeChanged();
  if (active) reload();
}

void ChatPeekModel::reload() {
  std::vector<store::UIChatMessage> rows;
  std::optional<std::string> readError;
  const store::ChatPtr c = chat();
  if (c) {
    ChatMessageList list;
    list.chat = c;
    list.selfId = chatVM_ ? chatVM_->session().selfId().toStdString() : std::string();
    list.contacts = appVM_->contacts();
    list.managesChannel = false;
    list.storage = &storage();
    list.env = appRowEnvironment();
    list.readError = &readError;
    rows = list.rows(kShownRows);
  }
  const QString error = readError ? QString::fromStdString(*readError) : QString();
  const bool errorChanged = error != historyReadError_;
  historyReadError_ = error;
  const std::string selfId = chatVM_ ? chatVM_->session().selfId().toStdString() : std::string();
  // The peek replaces its rows as a whole on every reload.
  const int before = count();
  beginResetModel();
  rows_ = std::move(rows);
  maps_.clear();
  for (const auto& row : rows_) maps_.push_back(messageRowMap(row, selfId, marks_));
  entries_ = ChatListEntry::entries(rows_);
  std::unordered_map<store::Uuid, std::size_t> rowAt;
  for (std::size_t i = 0; i < rows_.size(); ++i) rowAt.emplace(rows_[i].id, i);
  entryRows_.clear();
  batchMaps_.clear();
  const RowEnvironment env = appRowEnvironment();
  for (const ChatListEntry& entry : entries_) {
    entryRows_.push_back(rowAt.at(entry.identityRow().id));
    batchMaps_.push_back(entry.isBatch()
                             ? QVariant(forwardedBatchMap(entry.batchRows(), selfId, env, marks_))
                             : QVariant());
  }
  endResetModel();
  if (count() != before) emit countChanged();
  if (errorChanged) emit historyReadErrorChanged();
}

int ChatPeekModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant ChatPeekModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const auto at = static_cast<size_t>(index.row());
  switch (role) {
    case RowIdRole:
      return QString::fromStdString(entries_[at].id().toString());
    case MessageRole:
      return maps_[entryRows_[at]];
    case BatchRole:
      return batchMaps_[at];
    default:
      return {};
  }
}

QHash<int, QByteArray> ChatPeekModel::roleNames() const {
  return {{RowIdRole, "rowId"}, {MessageRole, "message"}, {BatchRole, "batch"}};
}

QVariantMap ChatPeekModel::quotedRow(const QString& wireId) const {
  const std::string wanted = wireId.toStdString();
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].wireId && *rows_[i].wireId == wanted) return maps_[i];
  }
  return {};
}

store::StorageService& ChatPeekModel::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the chat peek");
}

void ChatPeekModel::classBegin() {
  if (marks_ == nullptr) marks_ = app::providedByEngine<app::E2EEMessageMarks>(qmlEngine(this));
  if (storage_ != nullptr) return;
  storage_ = app::providedByEngine<store::StorageService>(qmlEngine(this));
  listenToStore();
}

}  // namespace kandro::chat
