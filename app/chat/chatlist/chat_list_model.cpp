#include "app/chat/chatlist/chat_list_model.h"

#include <QQmlEngine>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/chat_list_rules.h"
#include "app/client/app_notifications.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/engine_services.h"
#include "app/client/sdk_bridge.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

namespace {

QString kindName(store::ChatKind kind) { return QString::fromUtf8(store::rawValue(kind).data()); }

}  // namespace

bool ChatListModel::Row::sameContent(const Row& o) const {
  return peerId == o.peerId && title == o.title && initial == o.initial && preview == o.preview &&
         time == o.time && unreadCount == o.unreadCount && kind == o.kind &&
         deleteItem.label == o.deleteItem.label && deleteItem.symbol == o.deleteItem.symbol;
}

ChatListModel::ChatListModel(QObject* parent)
    : QAbstractListModel(parent),
      storage_(nullptr),
      changedChats_(*this, [this](const std::set<QString>& chats,
                                  bool allRows) { applyNotices(chats, allRows); }),
      search_(*this),
      deletion_(*this),
      notices_([this](app::AppNotifications& bus) {
        connect(&bus, &app::AppNotifications::kandroClientConnected, this,
                &ChatListModel::reloadWithContacts);
      }) {
  connect(&search_, &ChatSearch::textApplied, this, &ChatListModel::rebuild);
  listenToStore();
}

void ChatListModel::setEncryptionMarks(const app::E2EEMessageMarks* marks) {
  disconnect(marksConnection_);
  encryptionMarks_ = marks ? waitingMarksOf(*marks) : nullptr;
  marks_ = encryptionMarks_.get();
  // A waiting message's preview reads its mark: "Waiting for the key…" until
  // the key comes or the mark is lost.
  if (marks != nullptr) {
    marksConnection_ = connect(marks, &app::E2EEMessageMarks::changed, this,
                               [this] { changedChats_.note(std::nullopt); });
  }
}

ChatListModel::~ChatListModel() = default;

state::AppViewModel* ChatListModel::appViewModel() const { return appVM_.data(); }
ChatViewModel* ChatListModel::chatViewModel() const { return chatVM_.data(); }

void ChatListModel::setAppViewModel(state::AppViewModel* vm) {
  if (vm == appVM_) return;
  for (const auto& c : appConnections_) disconnect(c);
  appConnections_.clear();
  appVM_ = vm;
  if (appVM_) {
    appConnections_.push_back(
        connect(appVM_, &state::AppViewModel::chatsChanged, this, &ChatListModel::rebuild));
    appConnections_.push_back(connect(appVM_, &state::AppViewModel::userSearchResultsChanged, this,
                                      &ChatListModel::rebuildFound));
    appConnections_.push_back(connect(&appVM_->search(), &state::UserSearchResults::channelsChanged,
                                      this, &ChatListModel::rebuildFound));
  }
  emit modelsChanged();
  rebuild();
}

void ChatListModel::setChatViewModel(ChatViewModel* vm) {
  if (vm == chatVM_) return;
  for (const auto& c : chatConnections_) disconnect(c);
  chatConnections_.clear();
  chatVM_ = vm;
  if (chatVM_) {
    chatConnections_.push_back(connect(&chatVM_->session(), &SessionView::connectedChanged, this,
                                       &ChatListModel::connectionChanged));
    chatConnections_.push_back(connect(&chatVM_->session(), &SessionView::selfIdChanged, this,
                                       &ChatListModel::rebuildFound));
    // A peer's deleted account changes the title of the chat with it.
    chatConnections_.push_back(connect(&chatVM_->profileStore().peers(),
                                       &profile::PeerProfiles::peersChanged, this,
                                       &ChatListModel::rebuild));
  }
  emit modelsChanged();
  emit connectionChanged();
  rebuild();
}

void ChatListModel::setStorage(store::StorageService* storage) {
  storage_ = storage;
  listenToStore();
  rebuild();
}

void ChatListModel::listenToStore() {
  if (storage_ == nullptr) return storeChanges_.reset();
  // A burst of store changes (a catch-up after reconnecting, a run of sent
  // messages) announces chats many times in one turn; the list updates once
  // for all of them.
  storeChanges_.listen(storage_->announcements(), [this](const store::StoreChange& change) {
    for (const auto& entry : change.chats) {
      changedChats_.note(QString::fromStdString(entry.first.toString()));
    }
    // Titles and names come from the contacts.
    if (change.contacts) reloadWithContacts();
  });
}

void ChatListModel::reloadWithContacts() {
  refresh();
  if (appVM_) appVM_->setContacts(storage().chats().allContacts());
}

void ChatListModel::setWaitingMarks(const WaitingMarksView* marks) {
  marks_ = marks;
  rebuild();
}

void ChatListModel::setGroupsSupportedQuery(std::function<bool(std::int64_t)> fn) {
  groupsSupportedQuery_ = std::move(fn);
  emit connectionChanged();
}

const std::vector<store::ChatPtr>& ChatListModel::allChats() const {
  static const std::vector<store::ChatPtr> none;
  return appVM_ ? appVM_->chats() : none;
}

std::string ChatListModel::selfId() const {
  return chatVM_ ? chatVM_->session().selfId().toStdString() : std::string();
}

int ChatListModel::chatCount() const { return static_cast<int>(allChats().size()); }

QString ChatListModel::contentState() const {
  const QString& searchText = search_.text();
  if (rows_.empty() && search_.foundNothing() && !searchText.isEmpty()) {
    return QStringLiteral("noResults");
  }
  if (allChats().empty() && searchText.isEmpty()) return QStringLiteral("empty");
  return QStringLiteral("list");
}

bool ChatListModel::groupsSupported() const {
  if (!chatVM_ || !chatVM_->session().connected()) return false;
  const auto& client = chatVM_->session().client();
  if (!client) return false;
  return groupsSupportedQuery_ ? groupsSupportedQuery_(client->handle())
                               : app::groupsSupported(client->handle());
}

ChatListModel::Row ChatListModel::makeRow(const store::ChatPtr& chat) const {
  Row row;
  row.id = QString::fromStdString(chat->id().toString());
  row.chat = chat;
  row.peerId = QString::fromStdString(chat->peerKandroId());
  row.title = chatVM_ ? chatVM_->profileStore().peers().chatTitle(*chat)
                      : QString::fromStdString(chat->title());
  row.initial = avatarInitial(row.title);
  row.preview = lastMessagePreview(storage(), *chat, marks_, systemLine_);
  if (chat->lastMessageAt()) row.time = timeString(*chat->lastMessageAt());
  row.unreadCount = static_cast<int>(chat->unreadCount());
  row.kind = kindName(chat->kind());
  row.deleteItem = deleteItem(*chat);
  return row;
}

void ChatListModel::rebuild() {
  std::vector<Row> wanted;
  for (const auto& chat : allChats()) {
    if (chatMatches(*chat, search_.text())) wanted.push_back(makeRow(chat));
  }
  applyRows(std::move(wanted));
  rebuildFound();
}

void ChatListModel::applyRows(std::vector<Row> wanted) {
  const int before = count();
  // Rows whose chat is no longer listed go first, from the end.
  std::unordered_set<std::string> keep;
  for (const Row& r : wanted) keep.insert(r.id.toStdString());
  for (int i = count() - 1; i >= 0; --i) {
    if (keep.count(rows_[static_cast<size_t>(i)].id.toStdString()) > 0) continue;
    beginRemoveRows({}, i, i);
    rows_.erase(rows_.begin() + i);
    endRemoveRows();
  }
  // Then each wanted row is moved to, inserted at or updated in its place.
  for (int i = 0; i < static_cast<int>(wanted.size()); ++i) {
    Row& want = wanted[static_cast<size_t>(i)];
    int at = -1;
    for (int j = i; j < count(); ++j) {
      if (rows_[static_cast<size_t>(j)].id == want.id) {
        at = j;
        break;
      }
    }
    if (at < 0) {
      beginInsertRows({}, i, i);
      rows_.insert(rows_.begin() + i, std::move(want));
      endInsertRows();
      continue;
    }
    if (at != i) {
      beginMoveRows({}, at, at, {}, i);
      Row moved = std::move(rows_[static_cast<size_t>(at)]);
      rows_.erase(rows_.begin() + at);
      rows_.insert(rows_.begin() + i, std::move(moved));
      endMoveRows();
    }
    Row& have = rows_[static_cast<size_t>(i)];
    const bool changed = !have.sameContent(want);
    have = std::move(want);
    if (changed) emit dataChanged(index(i), index(i));
  }
  if (count() != before) emit countChanged();
  noteState();
}

namespace {

// Whether the chats are still newest activity first, the order the store
// lists them in (chats without a message last).
bool inActivityOrder(const std::vector<store::ChatPtr>& chats) {
  return std::is_sorted(chats.begin(), chats.end(),
                        [](const store::ChatPtr& a, const store::ChatPtr& b) {
                          return a->lastMessageAt() > b->lastMessageAt();
                        });
}

}  // namespace

void ChatListModel::applyNotices(const std::set<QString>& chats, bool allRows) {
  if (!appVM_) return;
  // A chat the app state does not list or lists no longer (deleted, sealed),
  // or one whose newest message moved it: the app state reads its chats
  // again, and the list follows its order.
  std::unordered_set<std::string> listed;
  for (const auto& chat : allChats()) {
    if (chat->isDeleted() || chat->groupState() == std::optional<std::string>("sealed")) continue;
    listed.insert(chat->id().toString());
  }
  const bool allListed = std::all_of(chats.begin(), chats.end(), [&](const QString& id) {
    return listed.count(id.toStdString()) > 0;
  });
  if (!allListed || !inActivityOrder(allChats())) {
    refresh();
    return;
  }
  if (allRows) {
    rebuild();
    return;
  }
  for (const QString& id : chats) {
    if (!refreshRow(id)) {
      rebuild();
      return;
    }
  }
}

bool ChatListModel::refreshRow(const QString& chatId) {
  const store::ChatPtr chat = chatById(chatId);
  if (!chat) return false;
  const int at = indexOfChat(chatId);
  if ((at >= 0) != chatMatches(*chat, search_.text())) return false;
  if (at < 0) return true;
  Row want = makeRow(chat);
  Row& have = rows_[static_cast<size_t>(at)];
  const bool changed = !have.sameContent(want);
  have = std::move(want);
  if (changed) emit dataChanged(index(at), index(at));
  return true;
}

void ChatListModel::rebuildFound() {
  QStringList people;
  std::vector<app::GroupInfoWire> channels;
  if (appVM_ && !search_.text().isEmpty()) {
    people = chat::foundPeople(appVM_->search().users(), selfId(), allChats());
    channels = chat::foundChannels(appVM_->search().channels(), allChats());
  }
  search_.setFound(std::move(people), std::move(channels));
  noteState();
}

void ChatListModel::noteState() {
  const QString state = contentState();
  if (state == lastState_) return;
  lastState_ = state;
  emit contentStateChanged();
}

int ChatListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const Row& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case ChatIdRole:
      return row.id;
    case PeerIdRole:
      return row.peerId;
    case Qt::DisplayRole:
    case TitleRole:
      return row.title;
    case InitialRole:
      return row.initial;
    case PreviewRole:
      return row.preview.value_or(QString());
    case HasPreviewRole:
      return row.preview.has_value();
    case TimeRole:
      return row.time;
    case UnreadCountRole:
      return row.unreadCount;
    case KindRole:
      return row.kind;
    case DeleteLabelRole:
      return row.deleteItem.label;
    case DeleteSymbolRole:
      return row.deleteItem.symbol;
    case CanPreviewRole:
      return row.kind != QLatin1String("channel");
    default:
      return {};
  }
}

QHash<int, QByteArray> ChatListModel::roleNames() const {
  return {{ChatIdRole, "chatId"},
          {PeerIdRole, "peerId"},
          {TitleRole, "title"},
          {InitialRole, "initial"},
          {PreviewRole, "preview"},
          {HasPreviewRole, "hasPreview"},
          {TimeRole, "time"},
          {UnreadCountRole, "unreadCount"},
          {KindRole, "kind"},
          {DeleteLabelRole, "deleteLabel"},
          {DeleteSymbolRole, "deleteSymbol"},
          {CanPreviewRole, "canPreview"}};
}

int ChatListModel::indexOfChat(const QString& chatId) const {
  for (int i = 0; i < count(); ++i) {
    if (rows_[static_cast<size_t>(i)].id == chatId) return i;
  }
  return -1;
}

store::ChatPtr ChatListModel::chatById(const QString& chatId) const {
  for (const auto& chat : allChats()) {
    if (QString::fromStdString(chat->id().toString()) == chatId) return chat;
  }
  return nullptr;
}

store::StorageService& ChatListModel::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the chat list");
}

void ChatListModel::classBegin() {
  notices_.followEngineOf(this);
  if (marks_ == nullptr) {
    setEncryptionMarks(app::providedByEngine<app::E2EEMessageMarks>(qmlEngine(this)));
  }
  if (storage_ != nullptr) return;
  storage_ = app::providedByEngine<store::StorageService>(qmlEngine(this));
  listenToStore();
}

}  // namespace kandro::chat
