#include "app/chat/shared/shared_media_list_model.h"

#include <QMetaMethod>
#include <QQmlEngine>

#include "app/chat/chat_view_model.h"
#include "app/chat/messages/message_row_map.h"
#include "app/chat/shared/shared_media_source.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/engine_services.h"
#include "app/media/files/file_preview.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::chat {

using M = store::UIChatMessage;

std::optional<std::string> sharedFilePath(
    const store::UIChatMessage& row,
    const std::function<std::optional<std::string>(const std::string& fileId)>& downloaded) {
  if (const auto* ready = std::get_if<M::FileReady>(&row.kind)) return ready->path;
  const auto* notice = std::get_if<M::FileNotif>(&row.kind);
  if (!notice) return std::nullopt;
  if (notice->localPath) return notice->localPath;
  return downloaded ? downloaded(notice->fileId) : std::nullopt;
}

SharedMediaListModel::SharedMediaListModel(QObject* parent)
    : QAbstractListModel(parent),
      storage_(nullptr),
      clock_(std::make_shared<state::QtStateClock>()),
      open_([this](const QString& path) {
        if (services_ == nullptr) return;
        if (auto* preview = services_->filePreview()) preview->show(path);
      }) {
  makeThrottle();
  listenToStore();
}

void SharedMediaListModel::setServices(SharedContentServices* services) {
  if (services == nullptr || services_ != nullptr) return;
  services_ = services;
  emit servicesChanged();
}

void SharedMediaListModel::listenToStore() {
  if (storage_ == nullptr) return storeChanges_.reset();
  storeChanges_.listen(storage_->announcements(), [this](const store::StoreChange& change) {
    if (chatUuid_ && change.chats.contains(*chatUuid_)) throttle_->notice();
  });
}

SharedMediaListModel::~SharedMediaListModel() = default;

void SharedMediaListModel::makeThrottle() {
  throttle_ = std::make_unique<ReloadThrottle>(*clock_, kReloadInterval, [this] { reload(); });
}

state::AppViewModel* SharedMediaListModel::appViewModel() const { return appVM_.data(); }
ChatViewModel* SharedMediaListModel::chatViewModel() const { return chatVM_.data(); }

void SharedMediaListModel::setAppViewModel(state::AppViewModel* vm) {
  if (vm == appVM_) return;
  appVM_ = vm;
  emit modelsChanged();
  emit chatChanged();
}

void SharedMediaListModel::setChatViewModel(ChatViewModel* vm) {
  if (vm == chatVM_) return;
  chatVM_ = vm;
  watchChatViewModel();
  emit modelsChanged();
  emit connectionChanged();
}

// Every change the view model publishes may concern the listed rows (new
// messages, transfers, expired files, the own id), so each of its own
// signals counts as a change notice.
void SharedMediaListModel::watchChatViewModel() {
  for (const auto& c : vmWatch_) disconnect(c);
  vmWatch_.clear();
  if (!chatVM_) return;
  const QMetaObject* meta = chatVM_->metaObject();
  const QMetaMethod slot = metaObject()->method(metaObject()->indexOfMethod("noticeChange()"));
  for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
    const QMetaMethod m = meta->method(i);
    if (m.methodType() != QMetaMethod::Signal) continue;
    vmWatch_.push_back(connect(chatVM_.data(), m, this, slot));
  }
  vmWatch_.push_back(connect(&chatVM_->session(), &SessionView::connectedChanged, this,
                             &SharedMediaListModel::connectionChanged));
}

void SharedMediaListModel::noticeChange() { throttle_->notice(); }

void SharedMediaListModel::setStorage(store::StorageService* storage) {
  storage_ = storage;
  listenToStore();
}

void SharedMediaListModel::setClock(std::shared_ptr<state::StateClock> clock) {
  if (!clock) return;
  throttle_.reset();
  clock_ = std::move(clock);
  makeThrottle();
}

void SharedMediaListModel::setChatId(const QString& id) {
  if (id == chatId_) return;
  chatId_ = id;
  chatUuid_ = store::Uuid::parse(id.toStdString());
  emit chatChanged();
}

QString SharedMediaListModel::section() const {
  return QString::fromUtf8(rawValue(section_).data(), rawValue(section_).size());
}

void SharedMediaListModel::setSection(const QString& raw) {
  const auto s = sharedSectionFromRaw(raw.toStdString());
  if (!s || *s == section_) return;
  section_ = *s;
  emit chatChanged();
}

QString SharedMediaListModel::title() const { return localized(titleKey(section_)); }

bool SharedMediaListModel::isGrid() const {
  return section_ == SharedSection::media || section_ == SharedSection::gifs;
}

bool SharedMediaListModel::canDeleteForEveryone() const {
  return chatVM_ && chatVM_->session().connected();
}

store::ChatPtr SharedMediaListModel::chat() const { return chatWithId(appVM_.data(), chatUuid_); }

void SharedMediaListModel::reload() {
  ++reloads_;
  throttle_->reloaded();
  const std::string self = chatVM_ ? chatVM_->session().selfId().toStdString() : std::string();
  std::vector<M> rows;
  if (appVM_) rows = sharedMediaRows(chat(), self, *appVM_, storage());
  std::erase_if(rows, [this](const M& r) { return !includes(section_, r); });
  const int before = count();
  beginResetModel();
  items_ = std::move(rows);
  maps_.clear();
  std::set<store::Uuid> listed;
  for (const auto& row : items_) {
    maps_.push_back(messageRowMap(row, self, marks_));
    listed.insert(row.id);
  }
  deletion_.keepOnly(listed);
  endResetModel();
  if (count() != before) emit countChanged();
  emit deletion_.selectionChanged();
}

int SharedMediaListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant SharedMediaListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const auto at = static_cast<std::size_t>(index.row());
  switch (role) {
    case RowIdRole:
      return QString::fromStdString(items_[at].id.toString());
    case MessageRole:
      return maps_[at];
    case SelectedRole:
      return deletion_.isSelected(items_[at].id);
    default:
      return {};
  }
}

QHash<int, QByteArray> SharedMediaListModel::roleNames() const {
  return {{RowIdRole, "rowId"}, {MessageRole, "message"}, {SelectedRole, "selected"}};
}

std::optional<store::Uuid> SharedMediaListModel::listedId(const QString& rowId) const {
  const auto id = store::Uuid::parse(rowId.toStdString());
  if (!id) return std::nullopt;
  for (const auto& row : items_) {
    if (row.id == *id) return id;
  }
  return std::nullopt;
}

bool SharedMediaListModel::openFile(const QString& rowId) {
  const auto id = listedId(rowId);
  if (!id || !open_) return false;
  for (const auto& row : items_) {
    if (row.id != *id) continue;
    const auto path = sharedFilePath(row, [this](const std::string& fileId) {
      return chatVM_ ? chatVM_->files().transfers().downloadedPath(fileId) : std::nullopt;
    });
    if (!path) return false;
    open_(QString::fromStdString(*path));
    return true;
  }
  return false;
}

store::StorageService& SharedMediaListModel::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the shared media list");
}

void SharedMediaListModel::classBegin() {
  marks_ = app::providedByEngine<app::E2EEMessageMarks>(qmlEngine(this));
  if (storage_ != nullptr) return;
  storage_ = app::providedByEngine<store::StorageService>(qmlEngine(this));
  listenToStore();
}

}  // namespace kandro::chat
