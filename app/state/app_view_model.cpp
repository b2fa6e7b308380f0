// AppViewModel: creation, the published chat list, the coalesced refresh,
// service notices, settings and the log line.
#include "app/state/app_view_model.h"

#include <algorithm>
#include <cstdio>

#include <QSettings>
#include <nlohmann/json.hpp>

#include "app/client/app_notifications.h"
#include "internal/json/json_reader.h"

namespace kandro::state {

using store::ChatKind;
using store::ChatPtr;

AppViewModel::AppViewModel(ChatHost& kandroVM, AppStateOptions options, QObject* parent)
    : QObject(parent),
      kandroVM_(kandroVM),
      storage_(*options.storage),
      notices_(*options.notices),
      clock_(options.clock ? std::move(options.clock) : std::make_shared<QtStateClock>()),
      groups_(std::move(options.groups)),
      marks_(options.marks),
      markHeard_(std::move(options.markHeard)),
      writeShareTargets_(std::move(options.writeShareTargets)),
      notifyIncoming_(std::move(options.notifyIncoming)),
      settingsFile_(std::move(options.settingsFile)),
      peerStatus_(std::make_unique<PeerStatusStore>(clock_)) {}

AppViewModel::~AppViewModel() {
  // The subscriptions go first, so that no notification reaches a half-gone
  // object; closures left on clients and services hold it weakly.
  for (const auto& c : subscriptions_) QObject::disconnect(c);
}

void AppViewModel::setContacts(std::vector<store::ContactPtr> contacts) {
  contacts_ = std::move(contacts);
  emit contactsChanged();
}

QStringList AppViewModel::userSearchResultsList() const {
  QStringList out;
  for (const auto& id : userSearchResults_) out << QString::fromStdString(id);
  return out;
}

void AppViewModel::setApplicationActive(bool active) {
  if (active == applicationActive_) return;
  applicationActive_ = active;
  emit applicationActiveChanged();
}

void AppViewModel::start() {
  if (started_) return;
  started_ = true;
  reloadChats();
  setContacts(storage_.allContacts());
  subscribeToClientCallbacks();
  subscribeToCallCallbacks();

  app::AppNotifications& bus = notices_;
  for (const auto& c : subscriptions_) QObject::disconnect(c);
  subscriptions_.clear();
  subscriptions_.push_back(connect(&bus, &app::AppNotifications::kandroClientCreated, this,
                                   [this] { onClientCreated(); }));
  subscriptions_.push_back(connect(&bus, &app::AppNotifications::kandroClientConnected, this,
                                   [this] { onClientConnected(); }));
  subscriptions_.push_back(connect(&bus, &app::AppNotifications::kandroClientDisconnected, this,
                                   [this] { onClientDisconnected(); }));
  subscriptions_.push_back(connect(&bus, &app::AppNotifications::kandroClientConnectionLost, this,
                                   [this] { onClientConnectionLost(); }));
  // Signed out: the terms gate belonged to that account, and the wipe that
  // follows the notice empties the store, so the list is read again once the
  // wipe is done (the next turn) instead of showing the wiped chats.
  subscriptions_.push_back(connect(&bus, &app::AppNotifications::userDidLogout, this, [this] {
    setTermsPending(false);
    noteChatChanged(std::nullopt);
  }));
  subscriptions_.push_back(
      connect(&bus, &app::AppNotifications::mediaPlayed, this,
              [this](const QString& fileId) { acknowledgeMedia(fileId.toStdString()); }));
  subscriptions_.push_back(
      connect(&bus, &app::AppNotifications::sealedMediaSent, this,
              [this](const QString& json) { recordSealedMediaSent(json.toStdString()); }));
  subscriptions_.push_back(connect(&bus, &app::AppNotifications::e2eeSendFailed, this,
                                   [this](const QString& id, const QString& code) {
                                     markSendFailed(id.toStdString(), code.toStdString());
                                   }));
}

void AppViewModel::reloadChats() {
  std::vector<ChatPtr> listed;
  for (ChatPtr& chat : storage_.allChats()) {
    if (chat->groupState() == std::optional<std::string>("sealed")) continue;
    listed.push_back(std::move(chat));
  }
  chats_ = std::move(listed);
  ++chatsVersion_;

  std::vector<ShareTarget> targets;
  for (const ChatPtr& chat : chats_) {
    const ChatKind kind = chat->kind();
    if (kind == ChatKind::channel) continue;
    if (kind == ChatKind::group && !chat->canSend()) continue;
    targets.push_back(ShareTarget{chat->peerKandroId(), chat->title()});
  }
  emit chatsChanged();
  if (targets == lastShareTargets_) return;
  lastShareTargets_ = std::move(targets);
  if (writeShareTargets_) writeShareTargets_(lastShareTargets_);
}

void AppViewModel::noteChatChanged(std::optional<store::Uuid> chatId) {
  if (chatId) changedChats_.insert(*chatId);
  if (changeFlushScheduled_) return;
  changeFlushScheduled_ = true;
  QMetaObject::invokeMethod(
      this, [this] { flushChanges(); }, Qt::QueuedConnection);
}

void AppViewModel::flushChanges() {
  changeFlushScheduled_ = false;
  saveStore();
  reloadChats();
  std::set<store::Uuid> changed;
  changed.swap(changedChats_);
  for (const store::Uuid& id : changed) postChatMessagesUpdated(id);
}

void AppViewModel::postChatMessagesUpdated(const store::Uuid& chatId) {
  emit notices_.chatMessagesUpdated(QString::fromStdString(chatId.toString()));
}

void AppViewModel::saveStore() { storage_.saveChanges(); }

bool AppViewModel::isChatOnScreen(const store::Chat& chat) const {
  return visibleChatId_ && *visibleChatId_ == chat.id() && applicationActive_;
}

void AppViewModel::handleServiceNotice(const std::string& body) {
  std::string tag = "svc";
  // The service's notice, in one message.
  nlohmann::json j =
      kandro::json::parse(body, kandro::json::kDefaultLimits).value_or(nlohmann::json());
  if (j.is_object()) {
    auto type = j.find("type");
    if (type != j.end() && type->is_string()) {
      tag = "svc:" + type->get<std::string>();
      if (*type == "history_ack") {
        auto more = j.find("more");
        const bool hasMore = more != j.end() && more->is_boolean() && more->get<bool>();
        if (!hasMore) {
          catchingUp_ = false;
          firstSync_ = false;
          finalAcksHeard_ = std::min(finalAcksHeard_ + 1, connectsHeard_ + 1);
        }
        emit notices_.historyResyncCompleted();
      }
    }
  }
  // The length in characters, as the user would count them (not bytes).
  const auto chars = QString::fromStdString(body).size();
  kandroVM_.logDebug("[" + tag + "] " + std::to_string(chars) + " chars");
}

void AppViewModel::log(const std::string& text) {
  const std::string line = "[AppViewModel] " + text;
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
  if (logHandler_) logHandler_(line);
}

std::unique_ptr<QSettings> AppViewModel::settings() const {
  if (settingsFile_.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(settingsFile_, QSettings::IniFormat);
}

bool AppViewModel::readReceiptsEnabled() const {
  return settings()->value("readReceiptsEnabled", true).toBool();
}

Date AppViewModel::timestampFromMillis(std::int64_t ts) const {
  if (ts > 0) return store::dateFromSeconds(static_cast<double>(ts) / 1000.0);
  return clock_->now();
}

}  // namespace kandro::state
