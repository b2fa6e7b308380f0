#include "app/groups/group_member_picker_model.h"

#include <unordered_set>

#include <QVariantMap>

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/chat_list_rules.h"
#include "app/client/sdk_bridge.h"
#include "app/groups/group_service.h"
#include "app/groups/new_chat_model.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::groups {
namespace {

void searchThroughSdk(std::int64_t handle, const std::string& text) {
  // Whether it was queued does not matter: an unanswered search shows nothing.
  (void)app::searchUsers(handle, text);
}

}  // namespace

GroupMemberPickerModel::GroupMemberPickerModel(QObject* parent) : QObject(parent) {}

GroupMemberPickerModel::~GroupMemberPickerModel() {
  for (const auto& c : appConnections_) disconnect(c);
  searchTimer_.reset();
}

bool GroupMemberPickerModel::searchable(const QString& text) {
  return text.size() >= 4 && NewChatModel::isKandroId(text);
}

state::AppViewModel* GroupMemberPickerModel::appViewModel() const { return appVM_.data(); }
chat::ChatViewModel* GroupMemberPickerModel::chatViewModel() const { return chatVM_.data(); }

void GroupMemberPickerModel::setAppViewModel(state::AppViewModel* vm) {
  if (vm == appVM_) return;
  for (const auto& c : appConnections_) disconnect(c);
  appConnections_.clear();
  appVM_ = vm;
  if (appVM_) {
    appConnections_.push_back(connect(appVM_, &state::AppViewModel::contactsChanged, this,
                                      &GroupMemberPickerModel::listsChanged));
    appConnections_.push_back(connect(appVM_, &state::AppViewModel::userSearchResultsChanged, this,
                                      &GroupMemberPickerModel::listsChanged));
  }
  emit modelsChanged();
  emit listsChanged();
}

void GroupMemberPickerModel::setChatViewModel(chat::ChatViewModel* vm) {
  if (vm == chatVM_) return;
  chatVM_ = vm;
  emit modelsChanged();
}

state::StateClock* GroupMemberPickerModel::clock() const {
  if (clock_) return clock_;
  if (appVM_) {
    if (auto* service = dynamic_cast<GroupService*>(appVM_->groupHost())) {
      return &service->clock();
    }
  }
  static state::QtStateClock fallback;
  return &fallback;
}

void GroupMemberPickerModel::setSelected(const QStringList& ids) {
  if (ids == selected_) return;
  selected_ = ids;
  emit listsChanged();
}

void GroupMemberPickerModel::setExcluded(const QStringList& ids) {
  if (ids == excluded_) return;
  excluded_ = ids;
  emit listsChanged();
}

void GroupMemberPickerModel::setLimit(int limit) {
  if (limit == limit_) return;
  limit_ = limit;
  emit listsChanged();
}

void GroupMemberPickerModel::setQuery(const QString& text) {
  if (text == query_) return;
  query_ = text;
  emit queryChanged();
  emit listsChanged();
  searchTimer_.reset();
  pending_ = false;
  const QString lower = text.toLower();
  if (!searchable(lower)) return clearSearchResults();
  pending_ = true;
  QPointer<GroupMemberPickerModel> self(this);
  searchTimer_ = clock()->after(kSearchDelaySeconds, [self, lower] {
    if (self) self->runSearch(lower);
  });
}

void GroupMemberPickerModel::runSearch(const QString& text) {
  // The fired timer's handle stays until the next change replaces it.
  pending_ = false;
  emit searchSent(text);
  if (!chatVM_) return;
  const auto& client = chatVM_->session().client();
  if (!client) return;
  const auto send = searchUsers_ ? searchUsers_ : searchThroughSdk;
  send(client->handle(), text.toStdString());
}

void GroupMemberPickerModel::clearSearchResults() { clearFoundPeople(appVM_); }

QString GroupMemberPickerModel::limitNote() const {
  if (selected_.size() < limit_) return {};
  return chat::localizedWith("At most %lld people at a time.", QString::number(limit_));
}

QVariantMap GroupMemberPickerModel::row(const QString& id) const {
  QString title = id;
  if (appVM_) {
    for (const store::ContactPtr& contact : appVM_->contacts()) {
      if (contact->kandroId() != id.toStdString()) continue;
      if (contact->displayName()) title = QString::fromStdString(*contact->displayName());
      break;
    }
  }
  return {{"kandroId", id},
          {"title", title},
          {"showsId", title != id},
          {"initial", chat::avatarInitial(title)}};
}

QVariantList GroupMemberPickerModel::selectedRows() const {
  QVariantList rows;
  for (const QString& id : selected_) rows << row(id);
  return rows;
}

QVariantList GroupMemberPickerModel::visibleContacts() const {
  QVariantList rows;
  if (!appVM_) return rows;
  const QString lower = query_.toLower();
  for (const store::ContactPtr& contact : appVM_->contacts()) {
    const QString id = QString::fromStdString(contact->kandroId());
    if (excluded_.contains(id) || selected_.contains(id)) continue;
    const QString name = QString::fromStdString(contact->displayName().value_or(std::string()));
    if (!query_.isEmpty() && !name.contains(query_, Qt::CaseInsensitive) && !id.contains(lower)) {
      continue;
    }
    rows << row(id);
  }
  return rows;
}

QStringList GroupMemberPickerModel::foundIds() const {
  QStringList ids;
  if (!appVM_ || query_.isEmpty()) return ids;
  std::unordered_set<std::string> contacts;
  for (const store::ContactPtr& contact : appVM_->contacts()) contacts.insert(contact->kandroId());
  for (const std::string& found : appVM_->search().users()) {
    const QString id = QString::fromStdString(found);
    if (contacts.count(found) || excluded_.contains(id) || selected_.contains(id)) continue;
    ids << id;
  }
  return ids;
}

void GroupMemberPickerModel::toggle(const QString& id) {
  if (const qsizetype at = selected_.indexOf(id); at >= 0) {
    selected_.removeAt(at);
  } else if (excluded_.contains(id) || selected_.size() >= limit_) {
    return;
  } else {
    selected_.append(id);
    setQuery(QString());
  }
  emit listsChanged();
  emit selectedEdited(selected_);
}

void GroupMemberPickerModel::disappear() {
  searchTimer_.reset();
  pending_ = false;
  clearSearchResults();
}

}  // namespace kandro::groups
