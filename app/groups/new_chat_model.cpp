#include "app/groups/new_chat_model.h"

#include <unordered_set>

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVariantMap>

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/chat_list_rules.h"
#include "app/chat/localized.h"
#include "app/client/app_notifications.h"
#include "app/client/sdk_bridge.h"
#include "app/state/app_view_model.h"

namespace kandro::groups {

namespace {

bool isIdCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

void searchThroughSdk(std::int64_t handle, const std::string& text) {
  // Whether it was queued does not matter: an unanswered search shows nothing.
  (void)app::searchUsers(handle, text);
}

}  // namespace

NewChatModel::NewChatModel(QObject* parent)
    : QObject(parent), storage_(&store::StorageService::shared()) {
  searchTimer_.setSingleShot(true);
  searchTimer_.setInterval(kSearchDelayMs);
  connect(&searchTimer_, &QTimer::timeout, this, &NewChatModel::runSearch);
}

NewChatModel::~NewChatModel() {
  // Going away closes the sheet too; nothing may call back into this model.
  for (const auto& c : appConnections_) disconnect(c);
  disappear();
}

QString NewChatModel::normalized(const QString& text) {
  const QString lowered = text.toLower();
  QString out;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lowered);
  qsizetype start = 0;
  for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
    // A character made of several code units (a letter with an accent, an
    // emoji, a surrogate pair) is never one of the allowed ones.
    if (end - start == 1 && isIdCharacter(lowered.at(start))) out.append(lowered.at(start));
    start = end;
  }
  return out;
}

bool NewChatModel::isKandroId(const QString& id) {
  if (id.isEmpty()) return false;
  static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{1,24}$"));
  if (!pattern.isValid()) return false;
  // "$" also matches before a final line break; the match must cover it all.
  const QRegularExpressionMatch match = pattern.match(id);
  return match.hasMatch() && match.capturedLength() == id.size();
}

QObject* NewChatModel::appViewModel() const { return appVM_.data(); }
QObject* NewChatModel::chatViewModel() const { return chatVM_.data(); }

void NewChatModel::setAppViewModel(QObject* vm) {
  auto* typed = qobject_cast<state::AppViewModel*>(vm);
  if (typed == appVM_) return;
  for (const auto& c : appConnections_) disconnect(c);
  appConnections_.clear();
  appVM_ = typed;
  if (appVM_) {
    appConnections_.push_back(connect(appVM_, &state::AppViewModel::contactsChanged, this,
                                      &NewChatModel::rebuildMatches));
    appConnections_.push_back(connect(appVM_, &state::AppViewModel::userSearchResultsChanged, this,
                                      &NewChatModel::rebuildMatches));
  }
  emit modelsChanged();
  rebuildMatches();
}

void NewChatModel::setChatViewModel(QObject* vm) {
  auto* typed = qobject_cast<chat::ChatViewModel*>(vm);
  if (typed == chatVM_) return;
  chatVM_ = typed;
  emit modelsChanged();
}

void NewChatModel::setStorage(store::StorageService* storage) {
  storage_ = storage ? storage : &store::StorageService::shared();
}

void NewChatModel::setKandroId(const QString& text) {
  if (text == kandroId_) return;
  // The field showed `text` for a moment; it always shows the normal form.
  kandroId_ = normalized(text);
  emit kandroIdChanged();
  setErrorMessage(std::nullopt);
  scheduleSearch(kandroId_);
  rebuildMatches();
}

void NewChatModel::pick(const QString& id) {
  pickedId_ = id;
  if (id == kandroId_) {
    // The field already says it: the edit that follows a pick still runs.
    setErrorMessage(std::nullopt);
    scheduleSearch(kandroId_);
    rebuildMatches();
    return;
  }
  setKandroId(id);
}

void NewChatModel::scheduleSearch(const QString& query) {
  searchTimer_.stop();
  if (query.size() < kMinSearchLength || (pickedId_ && *pickedId_ == query)) {
    clearSearchResults();
    return;
  }
  pendingQuery_ = query;
  searchTimer_.start();
}

void NewChatModel::runSearch() {
  if (!chatVM_) return;
  const auto& client = chatVM_->client();
  if (!client) return;
  const auto send = searchUsers_ ? searchUsers_ : searchThroughSdk;
  send(client->handle(), pendingQuery_.toStdString());
}

void clearFoundPeople(state::AppViewModel* app) {
  if (!app || app->userSearchResults().empty()) return;
  const std::vector<app::GroupInfoWire> channels = app->channelSearchResults();
  app->onUserSearchResult({}, channels);
}

void NewChatModel::clearSearchResults() { clearFoundPeople(appVM_); }

void NewChatModel::disappear() {
  searchTimer_.stop();
  clearSearchResults();
}

void NewChatModel::setErrorMessage(std::optional<QString> message) {
  if (message == errorMessage_) return;
  errorMessage_ = std::move(message);
  emit errorMessageChanged();
}

bool NewChatModel::listsHidden() const {
  return kandroId_.isEmpty() || (pickedId_ && *pickedId_ == kandroId_);
}

void NewChatModel::rebuildMatches() {
  QVariantList contacts;
  QStringList others;
  if (appVM_ && !listsHidden()) {
    std::unordered_set<std::string> known;
    const std::string typed = kandroId_.toStdString();
    for (const store::ContactPtr& contact : appVM_->contacts()) {
      known.insert(contact->kandroId());
      const std::optional<std::string> name = contact->displayName();
      const QString shownName = QString::fromStdString(name.value_or(std::string()));
      const bool matches = shownName.contains(kandroId_, Qt::CaseInsensitive) ||
                           contact->kandroId().find(typed) != std::string::npos;
      if (!matches) continue;
      const QString id = QString::fromStdString(contact->kandroId());
      const QString title = name ? shownName : id;
      contacts.append(QVariantMap{
          {QStringLiteral("contactId"), QString::fromStdString(contact->id().toString())},
          {QStringLiteral("kandroId"), id},
          {QStringLiteral("title"), title},
          {QStringLiteral("subtitle"), name ? id : QString()},
          {QStringLiteral("initial"), chat::avatarInitial(title)},
      });
    }
    for (const std::string& id : appVM_->userSearchResults()) {
      if (!known.contains(id)) others.append(QString::fromStdString(id));
    }
  }
  if (contacts == matchingContacts_ && others == otherMatches_) return;
  matchingContacts_ = std::move(contacts);
  otherMatches_ = std::move(others);
  emit matchesChanged();
}

QString NewChatModel::create() {
  if (!isKandroId(kandroId_)) {
    setErrorMessage(chat::localized("Invalid kandroId format"));
    return {};
  }
  const store::ChatPtr chat = storage_->ensureChat(kandroId_.toStdString());
  if (!chat) return {};
  if (appVM_) {
    appVM_->reloadChats();
    appVM_->setContacts(storage_->allContacts());
  }
  const QString id = QString::fromStdString(chat->id().toString());
  // Closing the sheet may delete this model; nothing below touches it.
  emit dismissRequested();
  emit app::AppNotifications::instance().showChat(id);
  return id;
}

}  // namespace kandro::groups
