#include "app/calls/call_history_model.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QQmlEngine>

#include "app/calls/call_screen_rules.h"
#include "app/client/engine_services.h"
#include "app/platform/app_language.h"
#include "app/state/app_view_model.h"

namespace kandro::calls {

namespace {
QString translated(const char* text) { return QCoreApplication::translate("CallScreens", text); }
QString idOf(const store::CallHistoryEntry& e) { return QString::fromStdString(e.id().toString()); }
}  // namespace

CallHistoryModel::CallHistoryModel(QObject* parent) : QAbstractListModel(parent) {}

void CallHistoryModel::setStorage(store::StorageService* storage) {
  storage_ = storage;
  reload();
}

store::StorageService* CallHistoryModel::storage() const {
  return storage_ ? storage_ : app::providedByEngine<store::StorageService>(qmlEngine(this));
}

int CallHistoryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(found_.size());
}

QVariant CallHistoryModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const store::CallHistoryEntry& e = *found_[static_cast<size_t>(index.row())];
  switch (role) {
    case EntryIdRole:
      return idOf(e);
    case PeerIdRole:
      return QString::fromStdString(e.peerKandroId());
    case Qt::DisplayRole:
    case DisplayNameRole:
      return displayName(e);
    case KindRole:
      return QString::fromStdString(e.kind());
    case IconNameRole:
      return historyIconName(e.status(), e.isOutgoing());
    case IconColorRole:
      return historyIconColor(e.status(), e.isOutgoing());
    case DetailTextRole:
      return historyDetailText(e.status(), e.duration());
    case KindSymbolRole:
      return historyKindSymbol(QString::fromStdString(e.kind()));
    case TimeTextRole: {
      const auto ms = static_cast<qint64>(store::secondsSince1970(e.timestamp()) * 1000.0);
      // Hours and minutes as the app's language and the user's region write
      // them, as every other time of day in the app.
      return app::formatLocalizedDate(QDateTime::fromMSecsSinceEpoch(ms), std::nullopt,
                                      QLocale::ShortFormat);
    }
    case IsSelectedRole:
      return selectedIds_.count(idOf(e)) > 0;
    default:
      return {};
  }
}

QHash<int, QByteArray> CallHistoryModel::roleNames() const {
  return {{EntryIdRole, "entryId"},         {PeerIdRole, "peerId"},
          {DisplayNameRole, "displayName"}, {KindRole, "kind"},
          {IconNameRole, "iconName"},       {IconColorRole, "iconColor"},
          {DetailTextRole, "detailText"},   {KindSymbolRole, "kindSymbol"},
          {TimeTextRole, "timeText"},       {IsSelectedRole, "isSelected"}};
}

state::AppViewModel* CallHistoryModel::appViewModel() const { return appVM_; }

void CallHistoryModel::setAppViewModel(state::AppViewModel* app) {
  if (appVM_ == app) return;
  disconnect(contactsConnection_);
  appVM_ = app;
  if (app) {
    contactsConnection_ =
        connect(app, &state::AppViewModel::contactsChanged, this, &CallHistoryModel::refilter);
  }
  emit depsChanged();
  refilter();
}

void CallHistoryModel::setCallVM(CallSurface* vm) {
  if (callVM_ == vm) return;
  disconnect(callConnection_);
  disconnect(historyConnection_);
  callVM_ = vm;
  if (vm) {
    callConnection_ = connect(vm, &CallSurface::stateChanged, this, [this] {
      emit depsChanged();
      reload();
    });
    historyConnection_ = connect(vm, &CallSurface::historyWritten, this, &CallHistoryModel::reload);
  }
  emit depsChanged();
}

void CallHistoryModel::setConnected(bool on) {
  if (connected_ == on) return;
  connected_ = on;
  emit depsChanged();
}

void CallHistoryModel::setSearchText(const QString& text) {
  if (searchText_ == text) return;
  searchText_ = text;
  emit searchTextChanged();
  refilter();
}

QString CallHistoryModel::title() const {
  if (!isSelecting_) return translated("Calls");
  return translated("%1 selected").arg(selectedIds_.size());
}

QString CallHistoryModel::dialogTitle() const {
  if (searchText_.isEmpty()) return translated("Clear all call history? This cannot be undone.");
  return translated("Delete %1 call(s)? This cannot be undone.").arg(found_.size());
}

QString CallHistoryModel::noMatchText() const {
  return translated("No calls matching \"%1\"").arg(searchText_);
}

bool CallHistoryModel::canCallBack() const {
  if (!connected_) return false;
  if (!callVM_) return true;
  using S = CallSurface::State;
  const S s = callVM_->state();
  return s == S::Incoming || s == S::Ended || s == S::Idle;
}

QString CallHistoryModel::displayName(const store::CallHistoryEntry& entry) const {
  const QString peer = QString::fromStdString(entry.peerKandroId());
  if (!appVM_) return peer;
  for (const store::ContactPtr& c : appVM_->contacts()) {
    if (c->kandroId() != entry.peerKandroId()) continue;
    const std::optional<std::string> name = c->displayName();
    return name ? QString::fromStdString(*name) : peer;
  }
  return peer;
}

CallHistoryModel::EntryPtr CallHistoryModel::entry(const QString& entryId) const {
  for (const EntryPtr& e : entries_) {
    if (idOf(*e) == entryId) return e;
  }
  return nullptr;
}

void CallHistoryModel::reload() {
  entries_.clear();
  if (store::StorageService* store = storage()) {
    auto fetched = store->context().fetch<store::CallHistoryEntry>();
    if (fetched.ok()) entries_ = std::move(*fetched);
  }
  std::stable_sort(entries_.begin(), entries_.end(), [](const EntryPtr& a, const EntryPtr& b) {
    return a->timestamp() > b->timestamp();
  });
  refilter();
}

void CallHistoryModel::refilter() {
  beginResetModel();
  found_.clear();
  for (const EntryPtr& e : entries_) {
    if (historyMatches(displayName(*e), QString::fromStdString(e->peerKandroId()), searchText_)) {
      found_.push_back(e);
    }
  }
  endResetModel();
  emit listChanged();
}

void CallHistoryModel::markSeenOnAppear() {
  if (store::StorageService* store = storage()) store->chats().markAllCallsSeen();
  reload();
  emit markedSeen();
}

void CallHistoryModel::tap(const QString& entryId) {
  EntryPtr e = entry(entryId);
  if (!e) return;
  if (isSelecting_) {
    if (!selectedIds_.erase(entryId)) selectedIds_.insert(entryId);
    emit selectionChanged();
    refilter();
    return;
  }
  if (canCallBack()) callBack(*e);
}

void CallHistoryModel::longPress(const QString& entryId) {
  if (isSelecting_ || !entry(entryId)) return;
  isSelecting_ = true;
  selectedIds_ = {entryId};
  emit selectionChanged();
  refilter();
}

void CallHistoryModel::cancelSelection() {
  isSelecting_ = false;
  selectedIds_.clear();
  emit selectionChanged();
  refilter();
}

void CallHistoryModel::remove(const std::vector<EntryPtr>& entries) {
  // One save per entry: a failed save leaves the deletion pending and the
  // next save retries it.
  store::StorageService* store = storage();
  for (const EntryPtr& e : entries) {
    if (!store) break;
    store->context().remove(e);
    store->saveChanges();
  }
  reload();
}

void CallHistoryModel::deleteSelected() {
  std::vector<EntryPtr> chosen;
  for (const EntryPtr& e : found_) {
    if (selectedIds_.count(idOf(*e))) chosen.push_back(e);
  }
  isSelecting_ = false;
  selectedIds_.clear();
  emit selectionChanged();
  remove(chosen);
}

void CallHistoryModel::clearAll() {
  store::StorageService* store = storage();
  if (!store) return;
  auto fetched = store->context().fetch<store::CallHistoryEntry>();
  if (!fetched.ok()) return;
  for (const EntryPtr& e : *fetched) store->context().remove(e);
  store->saveChanges();
  reload();
}

void CallHistoryModel::deleteFound() {
  const std::vector<EntryPtr> chosen = found_;
  remove(chosen);
  setSearchText(QString());
}

void CallHistoryModel::callBack(const store::CallHistoryEntry& entry) {
  store::StorageService* store = storage();
  if (!callVM_ || !store) return;
  const std::string peer = entry.peerKandroId();
  store::ChatPtr chat = store->chats().ensureChat(peer);
  if (!chat) return;
  const QString room = QString::fromStdString(chat->id().toString()).toUpper();
  callVM_->startCall(QString::fromStdString(peer), room, QString::fromStdString(entry.kind()));
}

}  // namespace kandro::calls
