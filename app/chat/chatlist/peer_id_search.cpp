#include "app/chat/chatlist/peer_id_search.h"

#include <unordered_set>

#include <QTextBoundaryFinder>
#include <QVariantMap>

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/chat_list_rules.h"
#include "app/client/sdk_bridge.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

namespace {

bool isIdCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

}  // namespace

void searchThroughSdk(std::int64_t handle, const std::string& text) {
  // Whether it was queued does not matter: an unanswered search shows nothing.
  (void)app::searchUsers(handle, text);
}

void clearFoundPeople(state::AppViewModel* app) {
  if (!app || app->search().users().empty()) return;
  const std::vector<app::GroupInfoWire> channels = app->search().channels();
  app->search().setResults({}, channels);
}

PeerIdSearch::PeerIdSearch(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(kSearchDelayMs);
  connect(&timer_, &QTimer::timeout, this, &PeerIdSearch::runSearch);
}

PeerIdSearch::~PeerIdSearch() {
  // Going away closes the sheet too; nothing may call back into this object.
  for (const auto& c : appConnections_) disconnect(c);
  disappear();
}

QString PeerIdSearch::normalized(const QString& text) {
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

state::AppViewModel* PeerIdSearch::appViewModel() const { return appVM_.data(); }
ChatViewModel* PeerIdSearch::chatViewModel() const { return chatVM_.data(); }

bool PeerIdSearch::setAppViewModel(state::AppViewModel* vm) {
  if (vm == appVM_) return false;
  for (const auto& c : appConnections_) disconnect(c);
  appConnections_.clear();
  appVM_ = vm;
  if (appVM_) {
    appConnections_.push_back(connect(appVM_, &state::AppViewModel::contactsChanged, this,
                                      &PeerIdSearch::rebuildMatches));
    appConnections_.push_back(connect(appVM_, &state::AppViewModel::userSearchResultsChanged, this,
                                      &PeerIdSearch::rebuildMatches));
  }
  rebuildMatches();
  return true;
}

bool PeerIdSearch::setChatViewModel(ChatViewModel* vm) {
  if (vm == chatVM_) return false;
  chatVM_ = vm;
  return true;
}

void PeerIdSearch::setExcludedId(std::optional<QString> id) {
  if (id == excludedId_) return;
  excludedId_ = std::move(id);
  rebuildMatches();
}

bool PeerIdSearch::setText(const QString& text) {
  if (text == text_) return false;
  // The field showed `text` for a moment; it always shows the normal form.
  text_ = normalized(text);
  emit textChanged();
  scheduleSearch();
  rebuildMatches();
  return true;
}

void PeerIdSearch::pick(const QString& id) {
  pickedId_ = id;
  if (id == text_) {
    // The field already says it: the edit that follows a pick still runs.
    scheduleSearch();
    rebuildMatches();
    return;
  }
  setText(id);
}

void PeerIdSearch::scheduleSearch() {
  timer_.stop();
  if (text_.size() < kMinSearchLength || (pickedId_ && *pickedId_ == text_)) {
    clearFoundPeople(appVM_);
    return;
  }
  pendingQuery_ = text_;
  timer_.start();
}

void PeerIdSearch::runSearch() {
  if (!chatVM_) return;
  const auto& client = chatVM_->session().client();
  if (!client) return;
  const auto send = searchUsers_ ? searchUsers_ : searchThroughSdk;
  send(client->handle(), pendingQuery_.toStdString());
}

void PeerIdSearch::disappear() {
  timer_.stop();
  clearFoundPeople(appVM_);
}

bool PeerIdSearch::listsHidden() const {
  return text_.isEmpty() || (pickedId_ && *pickedId_ == text_);
}

bool PeerIdSearch::excluded(const std::string& id) const {
  return excludedId_ && excludedId_->toStdString() == id;
}

void PeerIdSearch::rebuildMatches() {
  QVariantList contacts;
  QStringList others;
  if (appVM_ && !listsHidden()) {
    std::unordered_set<std::string> known;
    const std::string typed = text_.toStdString();
    for (const store::ContactPtr& contact : appVM_->contacts()) {
      known.insert(contact->kandroId());
      if (excluded(contact->kandroId())) continue;
      const std::optional<std::string> name = contact->displayName();
      const QString shownName = QString::fromStdString(name.value_or(std::string()));
      const bool matches = shownName.contains(text_, Qt::CaseInsensitive) ||
                           contact->kandroId().find(typed) != std::string::npos;
      if (!matches) continue;
      const QString id = QString::fromStdString(contact->kandroId());
      const QString title = name ? shownName : id;
      contacts.append(QVariantMap{
          {QStringLiteral("contactId"), QString::fromStdString(contact->id().toString())},
          {QStringLiteral("kandroId"), id},
          {QStringLiteral("title"), title},
          {QStringLiteral("subtitle"), name ? id : QString()},
          {QStringLiteral("initial"), avatarInitial(title)},
      });
    }
    for (const std::string& id : appVM_->search().users()) {
      if (!known.contains(id) && !excluded(id)) others.append(QString::fromStdString(id));
    }
  }
  if (contacts == matchingContacts_ && others == otherMatches_) return;
  matchingContacts_ = std::move(contacts);
  otherMatches_ = std::move(others);
  emit matchesChanged();
}

}  // namespace kandro::chat
