#include "testing/service/user_routes.h"

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "testing/service/contacts_routes.h"
#include "testing/service/moderation_routes.h"
#include "testing/service/profile_routes.h"
#include "testing/service/rooms_routes.h"
#include "testing/service/wall_clock.h"

namespace kandro::testing {

using json = nlohmann::json;

namespace {
constexpr uint16_t kData = 3, kError = 12, kReceipt = 14;
}  // namespace

void RouteContext::reply(uint16_t type, const std::string& payload, uint8_t flags) const {
  replies.push_back(encodeFrame(type, flags, 0, payload));
}

void RouteContext::sendTo(const std::string& to, uint16_t type, const std::string& payload,
                          uint8_t flags) const {
  for (const auto& r : records) {
    if (r.user != to || r.closed) continue;
    auto it = sessions.find(r.id);
    if (it == sessions.end()) continue;
    if (auto s = it->second.lock()) out.emplace_back(s, encodeFrame(type, flags, 0, payload));
  }
}

void RouteContext::sendToOthers(uint16_t type, const std::string& payload) const {
  for (const auto& r : records) {
    if (r.user != user || r.closed || r.id == connection) continue;
    auto it = sessions.find(r.id);
    if (it == sessions.end()) continue;
    if (auto s = it->second.lock()) out.emplace_back(s, encodeFrame(type, 0, 0, payload));
  }
}

void RouteContext::error(uint16_t originalType, const std::string& message) const {
  json err = {{"original_type", originalType}, {"message", message}};
  reply(kError, err.dump());
}

UserRoutes::UserRoutes(std::string moderationAccount)
    : profiles_(std::make_unique<ProfileRoutes>()),
      contacts_(std::make_unique<ContactsRoutes>()),
      rooms_(std::make_unique<RoomsRoutes>()),
      moderation_(std::make_unique<ModerationRoutes>(std::move(moderationAccount))) {
  profiles_->listsContact = [this](const std::string& owner, const std::string& other) {
    return contacts_->listedBy(owner).count(other) > 0;
  };
}

UserRoutes::~UserRoutes() = default;

bool UserRoutes::hidesActivity(const std::string& user) const {
  return contacts_->hidesActivity(user);
}

bool UserRoutes::blocks(const std::string& owner, const std::string& other) const {
  return contacts_->blocks(owner, other);
}

std::set<std::string> UserRoutes::contactHoldersOf(const std::string& user) const {
  return contacts_->holdersOf(user);
}

void UserRoutes::setActivityHooks(
    std::function<void(const RouteContext& ctx, const std::string& user)> shownChanged,
    std::function<void(const RouteContext& ctx, const std::string& owner, const std::string& other)>
        blockChanged,
    std::function<bool(const std::string& user, const std::string& viewer)> showsActivityTo) {
  contacts_->activityShownChanged = std::move(shownChanged);
  contacts_->blockChanged = std::move(blockChanged);
  rooms_->showsActivityTo = std::move(showsActivityTo);
}

void UserRoutes::setProfileAudience(
    std::function<std::set<std::string>(const std::string& owner)> more) {
  profiles_->audienceOf = [this, more = std::move(more)](const std::string& owner) {
    std::set<std::string> audience = contacts_->holdersOf(owner);
    audience.merge(contacts_->listedBy(owner));
    if (more) audience.merge(more(owner));
    return audience;
  };
}

void UserRoutes::accountDeleted(const RouteContext& ctx, const std::string& user) {
  profiles_->accountDeleted(ctx, user);
}

std::string UserRoutes::keepProfilesIn(const std::string& folder) {
  return profiles_->keepIn(folder);
}

std::string UserRoutes::keepPrivacyIn(const std::string& folder) {
  return contacts_->keepIn(folder);
}

void UserRoutes::setChannelFinder(
    std::function<json(const std::string& user, const std::string& prefix)> find) {
  rooms_->findChannels = std::move(find);
}

bool UserRoutes::onFrame(const RouteContext& ctx, uint16_t type, std::string_view payload) {
  if (type == kData) {
    // A direct message to a user who blocked the sender is taken as any
    // other (the sender is not told of the block) and reaches nobody;
    // everything else goes on to the messaging.
    const size_t sep = payload.find('\x1e');
    if (sep == std::string_view::npos) return false;
    json header = kandro::json::parse(payload.substr(0, sep)).value_or(json());
    if (!header.is_object()) return false;
    const std::string to = header.value("to", "");
    if (!contacts_->blocks(to, ctx.user)) return false;
    json receipt = {{"message_id", header.value("message_id", "")}, {"ts", nowMillis()}};
    ctx.reply(kReceipt, receipt.dump());
    return true;
  }
  if (ProfileRoutes::handles(type)) {
    profiles_->onFrame(ctx, payload);
    return true;
  }
  if (ContactsRoutes::handles(type)) {
    // What the user's profile shows to contacts follows the contacts list.
    const std::set<std::string> before = contacts_->listedBy(ctx.user);
    contacts_->onFrame(ctx, payload);
    const std::set<std::string> after = contacts_->listedBy(ctx.user);
    std::set<std::string> changed;
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                  std::inserter(changed, changed.end()));
    if (!changed.empty()) profiles_->contactsChanged(ctx, ctx.user, changed);
    return true;
  }
  if (ModerationRoutes::handles(type)) {
    moderation_->onFrame(ctx, type, payload);
    return true;
  }
  return rooms_->onFrame(ctx, type, payload);
}

}  // namespace kandro::testing
