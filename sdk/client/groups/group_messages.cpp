// Group messages and typing: sending text, deletions and typing signals,
// receiving group messages (split, own echo and duplicates dropped, the
// catch-up after the own user was added, ordered delivery) and typing.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "internal/ids/group_id.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/json_document.h"
#include "pkg/frame/json_record.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/groups/group_ids.h"
#include "sdk/client/groups/groups.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

constexpr std::string_view kServiceStamp = "service";

// A membership event counts only with the service's stamp: a member's
// message of such a kind is refused by the service, so an unstamped one is a
// forgery.
bool stampedByService(const frame::MessageHeader& h) {
  return h.Group.has_value() && h.Group->Role == kServiceStamp;
}

}  // namespace

bool isMembershipKind(const std::string& kind) {
  return kind == "member_added" || kind == "member_removed" || kind == "role_changed" ||
         kind == "group_created" || kind == "owner_changed";
}

bool splitGroupPayload(std::span<const uint8_t> payload, frame::MessageHeader& header,
                       std::span<const uint8_t>& body) {
  const auto sep = std::find(payload.begin(), payload.end(), uint8_t{0x1E});
  if (sep == payload.end()) {
    header = {};
    body = {};
    return false;
  }
  const size_t at = static_cast<size_t>(sep - payload.begin());
  auto decoded = frame::decodeJson<frame::MessageHeader>(
      std::string_view(reinterpret_cast<const char*>(payload.data()), at));
  if (!decoded.ok()) return false;
  header = std::move(*decoded);
  body = payload.subspan(at + 1);
  return true;
}

Result<std::string> Groups::SendGroupMessage(const std::string& group, const std::string& text) {
  if (!env_.usable()) return ErrGroupsUnsupported;
  if (!ids::isGroupId(group)) return notAnID("group", group);
  return env_.sendMessage(
      group, "",
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Result<std::string> Groups::DeleteGroupMessage(const std::string& group,
                                               const std::string& messageID) {
  if (!env_.usable()) return ErrGroupsUnsupported;
  if (!ids::isGroupId(group)) return notAnID("group", group);
  return sendWrapped(group, "delete", frame::encodeJson(frame::GroupDeleteEvent{messageID, ""}));
}

Status Groups::SendGroupTyping(const std::string& group, const std::string& state) {
  if (!env_.usable()) return ErrGroupsUnsupported;
  // nlohmann orders keys by name: "room_id", then "state".
  const std::string payload = nlohmann::json{{"room_id", group}, {"state", state}}.dump();
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameGroupTyping;
  f->SetPriority(0);
  f->Payload = frame::PayloadBytes::copyOf(std::string_view(payload));
  return env_.send(std::move(f));
}

bool Groups::addedToGroup(std::span<const uint8_t> body) {
  auto event = frame::decodeJson<frame::GroupEvent>(
      std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!event.ok()) return false;
  const std::string self = env_.selfID();
  if (self.empty()) return false;
  return std::find(event->Members.begin(), event->Members.end(), self) != event->Members.end();
}

void Groups::handleGroupMessage(const frame::Frame& f) {
  frame::MessageHeader header;
  std::span<const uint8_t> body;
  if (!splitGroupPayload(f.Payload.bytes(), header, body) || header.MessageID.empty()) return;
  auto deliver = onMessage_.get();
  if (!deliver) return;
  const bool duplicate = !header.Retransmit &&
                         ((header.SenderID == env_.selfID() && env_.sentHere(header.MessageID)) ||
                          env_.receivedBefore(header.MessageID));
  if (isMembershipKind(header.Kind) && !stampedByService(header)) {
    header.Kind.clear();
  } else if (!duplicate && !header.Retransmit && header.Kind == "member_added" &&
             addedToGroup(body)) {
    // Its stream is left unknown (compared by sequence): asking the key
    // manager for it would have it follow a group that may be plain.
    if (auto keys = env_.keys ? env_.keys() : nullptr) {
      keys->groupSends().cameIntoGroup(header.TargetID, {0, header.Sequence});
    }
    catchUpGroupLater(header.TargetID, header.Sequence);
  }
  // A copy of a membership event heard already still goes to the key
  // manager, which ignores what it has applied: the first copy may have come
  // before the group was followed (before its keys), and a catch-up's later
  // events must not be applied without it.
  if (isMembershipKind(header.Kind)) {
    auto keys = env_.keys ? env_.keys() : nullptr;
    if (keys && keys->groupEpochs().keyring().tracksMembers(header.TargetID)) {
      const bool fresh =
          !header.Retransmit && keys->membership().latestPos(header.TargetID).Seq < header.Sequence;
      if (keys->membership().applyGroupEvent(header, body)) scheduleRekey(keys, header, body);
      if (fresh && !duplicate && header.Kind == "member_added") {
        scheduleJoinRekey(keys, header, body);
      }
    }
  }
  if (duplicate) return;
  if (!header.Retransmit && readBack(header.TargetID, header.Sequence)) header.Retransmit = true;
  GroupMessage m{std::move(header), std::vector<uint8_t>(body.begin(), body.end())};
  if (openGroupMessage(m)) return;
  calls_.add("onGroupMessage", [this, m = std::move(m)] {
    if (auto h = onMessage_.get()) h(m);
  });
}

void Groups::handleGroupTyping(const frame::Frame& f) {
  auto h = onTyping_.get();
  if (!h) return;
  const auto parsed = frame::parseJsonDocument(f.Payload.text());
  if (!parsed || !parsed->is_object()) return;
  const nlohmann::json& j = *parsed;
  auto text = [&j](const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::string room = text("room_id");
  if (room.empty()) return;
  (void)env_.spawn("onGroupTyping", [h, room = std::move(room), from = text("from"),
                                     state = text("state")] { h(room, from, state); });
}

void Groups::catchUpGroupLater(const std::string& group, uint64_t after) {
  settling_.start(env_.spawn, "groupCatchUp", group,
                  [this, group, after] { runCatchUp(group, after); });
}

void Groups::runCatchUp(const std::string& group, uint64_t after) {
  (void)concurrency::select(
      {concurrency::after(env_.clock, env_.clock.deadlineAfter(kCatchUpDelay)),
       concurrency::onDone(env_.ctx)},
      env_.clock);
  if (env_.ctx.done()) return;
  std::optional<frame::GroupCursor> cursor;
  for (int pages = 0; pages < kCatchUpPages; ++pages) {
    auto page = GroupHistory(group, cursor, kCatchUpPage);
    if (!page.err.ok()) {
      if (env_.logger) {
        env_.logger->debug("group catch-up after a join failed",
                           {log::str("room", group), log::err(page.err)});
      }
      return;
    }
    if (!page.value.More || !page.value.Before || after == 0) return;
    if (page.value.Before->Seq <= after) return;
    cursor = page.value.Before;
  }
}

}  // namespace kandro::client
