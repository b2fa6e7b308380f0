// AppViewModel: creation and its parts, the published chat list, the
// coalesced refresh and the service notices.
#include "app/state/app_view_model.h"

#include <nlohmann/json.hpp>

#include "app/client/app_notifications.h"
#include "internal/json/json_reader.h"

namespace kandro::state {

using store::ChatPtr;

AppViewModel::AppViewModel(ChatHost& kandroVM, AppStateOptions options, QObject* parent)
    : QObject(parent),
      context_{kandroVM,
               *options.storage,
               options.clock ? std::move(options.clock) : std::make_shared<QtStateClock>(),
               options.marks,
               std::move(options.settingsFile),
               {}},
      notices_(*options.notices),
      groups_(std::move(options.groups)),
      changes_(*this,
               [this] {
                 // The save announces what the turn wrote to the views of
                 // the chats; the list is read first, so that a chat new
                 // in this turn is listed when they hear of it.
                 reloadChats();
                 context_.storage.saveChanges();
               }),
      shareOffer_(std::move(options.writeShareTargets)),
      search_(std::make_unique<UserSearchResults>()),
      peerStatus_(std::make_unique<PeerStatusStore>(context_.clock)) {
  const auto chatChanged = [this](const store::Uuid&) { noteChatsChanged(); };
  const auto reload = [this] { reloadChats(); };
  receipts_ =
      std::make_unique<Receipts>(context_, screen_, std::move(options.markHeard), chatChanged);
  activity_ = std::make_unique<ActivitySignals>(context_, screen_, *receipts_);
  IncomingMessages::Hooks hooks;
  hooks.notifyArrival = std::move(options.notifyArrival);
  hooks.chatChanged = [this](std::optional<store::Uuid>) { noteChatsChanged(); };
  hooks.reloadChats = reload;
  incoming_ = std::make_unique<IncomingMessages>(context_, screen_, catchUp_, *peerStatus_,
                                                 *receipts_, std::move(hooks));
  media_ = std::make_unique<MediaEvents>(context_, *incoming_, reload);
  events_ = std::make_unique<MessageEvents>(context_, screen_, catchUp_, *receipts_, *media_);
  deletions_ = std::make_unique<Deletions>(context_, notices_, reload);
  terms_ = std::make_unique<TermsCheck>(context_, [this] { emit termsPendingChanged(); });
  calls_ = std::make_unique<CallLink>(context_);
  connect(search_.get(), &UserSearchResults::usersChanged, this,
          &AppViewModel::userSearchResultsChanged);
}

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
  for (const auto& id : search_->users()) out << QString::fromStdString(id);
  return out;
}

void AppViewModel::setApplicationActive(bool active) {
  if (active == screen_.applicationActive()) return;
  screen_.setApplicationActive(active);
  emit applicationActiveChanged();
}

void AppViewModel::start() {
  // Started once: the subscriptions below are made here only.
  if (!subscriptions_.empty()) return;
  reloadChats();
  setContacts(context_.storage.chats().allContacts());
  subscribeToClientCallbacks();
  calls_->subscribeToCallCallbacks();

  app::AppNotifications& bus = notices_;
  // A new client, not yet connected: its callbacks and the call model's
  // events are installed before the connect starts.
  subscriptions_.push_back(connect(&bus, &app::AppNotifications::kandroClientCreated, this, [this] {
    subscribeToClientCallbacks();
    if (StateClient* client = context_.host.client()) calls_->clientCreated(*client);
  }));
  subscriptions_.push_back(connect(&bus, &app::AppNotifications::kandroClientConnected, this,
                                   [this] { onClientConnected(); }));
  subscriptions_.push_back(connect(&bus, &app::AppNotifications::kandroClientDisconnected, this,
                                   [this] { onClientDisconnected(); }));
  // The session is down until the next connect: peers' presence is not known.
  subscriptions_.push_back(connect(&bus, &app::AppNotifications::kandroClientConnectionLost, this,
                                   [this] { peerStatus_->connectionLost(); }));
  // Signed out: the terms gate belonged to that account, and the wipe that
  // follows the notice empties the store, so the list is read again once the
  // wipe is done (the next turn) instead of showing the wiped chats.
  subscriptions_.push_back(connect(&bus, &app::AppNotifications::userDidLogout, this, [this] {
    setTermsPending(false);
    noteChatsChanged();
  }));
  subscriptions_.push_back(connect(
      &bus, &app::AppNotifications::mediaPlayed, this,
      [this](const QString& fileId) { receipts_->acknowledgeMedia(fileId.toStdString()); }));
}

void AppViewModel::reloadChats() {
  std::vector<ChatPtr> listed;
  for (ChatPtr& chat : context_.storage.chats().allChats()) {
    if (chat->groupState() == std::optional<std::string>("sealed")) continue;
    listed.push_back(std::move(chat));
  }
  chats_ = std::move(listed);
  ++chatsVersion_;
  emit chatsChanged();
  shareOffer_.offer(chats_);
}

void AppViewModel::noteChatsChanged() { changes_.note(); }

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
        if (!hasMore) catchUp_.finalAcknowledgement();
      }
    }
  }
  // The length in characters, as the user would count them (not bytes).
  const auto chars = QString::fromStdString(body).size();
  context_.host.logDebug("[" + tag + "] " + std::to_string(chars) + " chars");
}

}  // namespace kandro::state
