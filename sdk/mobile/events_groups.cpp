// The group notice and its adapters.
#include "sdk/mobile/events_groups.h"

#include "pkg/frame/json_record_impl.h"
#include "pkg/frame/json_writer.h"
#include "sdk/client/client.h"
#include "sdk/mobile/event_documents.h"
#include "sdk/mobile/trampolines.h"

namespace kandro::mobile {
namespace {

namespace log = kandro::logger;

void stringKey(frame::JsonWriter& w, std::string_view key, const std::string& v) {
  if (v.empty()) return;
  w.key(key);
  w.string(v);
}

void trueKey(frame::JsonWriter& w, std::string_view key, bool v) {
  if (!v) return;
  w.key(key);
  w.boolean(true);
}

}  // namespace

GroupNotice groupEventNotice(const client::GroupMessage& m) {
  const auto& h = m.Header;
  GroupNotice n;
  n.type = "event";
  n.room = h.TargetID;
  n.sender = h.SenderID;
  n.messageID = h.MessageID;
  n.seq = h.Sequence;
  n.ts = h.Timestamp;
  n.kind = h.Kind;
  n.replay = h.Retransmit;
  n.e2e = !h.E2E.empty();
  n.entities = h.Entities;
  const std::string_view bytes(reinterpret_cast<const char*>(m.Body.data()), m.Body.size());
  std::optional<std::string> json;
  if (!h.Kind.empty()) json = compactJson(bytes);
  if (json) {
    n.body = std::move(*json);
  } else {
    n.text = std::string(bytes);
  }
  return n;
}

Result<std::string> groupNoticeJSON(const GroupNotice& n) {
  frame::JsonWriter w;
  w.beginObject();
  w.key("type");
  w.string(n.type);
  stringKey(w, "room", n.room);
  stringKey(w, "sender", n.sender);
  stringKey(w, "message_id", n.messageID);
  if (n.seq != 0) {
    w.key("seq");
    w.unsignedInt(n.seq);
  }
  if (n.ts != 0) {
    w.key("ts");
    w.signedInt(n.ts);
  }
  stringKey(w, "kind", n.kind);
  trueKey(w, "replay", n.replay);
  trueKey(w, "e2e", n.e2e);
  if (!n.entities.empty()) {
    w.key("entities");
    w.beginArray();
    for (const auto& e : n.entities) {
      auto one = frame::encodeJson(e);
      if (!one.ok()) return one.error();
      w.raw(*one);
    }
    w.endArray();
  }
  stringKey(w, "text", n.text);
  if (!n.body.empty()) {
    w.key("body");
    w.raw(n.body);
  }
  stringKey(w, "user", n.user);
  stringKey(w, "state", n.state);
  if (n.result) {
    auto r = frame::encodeJson(*n.result);
    if (!r.ok()) return r.error();
    w.key("result");
    w.raw(*r);
  }
  w.endObject();
  return w.take();
}

void deliverGroupNotice(const Entry& e, logger::Logger& logger, const GroupNotice& n) {
  auto p = pairOf(e, &ClientCallbacks::onGroup, &ClientCallbacks::onGroupUD);
  if (!p.fn) return;
  auto doc = groupNoticeJSON(n);
  if (!doc.ok()) {
    logger.debug("mobile: group notice dropped",
                 {log::str("type", n.type), log::str("err", doc.error().message())});
    return;
  }
  CString c(*doc);
  bridge_on_group(p.fn, c.get(), p.ctx);
}

namespace {

std::shared_ptr<logger::Logger> loggerOf(const Entry& e) {
  std::lock_guard lk(e.mu);
  return e.logger;
}

GroupNotice resultNotice(frame::GroupOpPayload result) {
  GroupNotice n;
  n.type = "result";
  n.result = std::move(result);
  return n;
}

}  // namespace

void wireGroupAdapters(const EntryPtr& entryPtr, client::Client& c) {
  std::weak_ptr<Entry> weak = entryPtr;
  std::shared_ptr<logger::Logger> lg = loggerOf(*entryPtr);
  auto deliver = [weak, lg](const GroupNotice& n) {
    if (auto e = weak.lock()) deliverGroupNotice(*e, *lg, n);
  };
  c.groups().OnGroupMessage(
      [deliver](const client::GroupMessage& m) { deliver(groupEventNotice(m)); });
  c.hooks().onGroupMessageSent.set([deliver](const std::string& id, uint64_t seq) {
    if (seq == 0) return;
    GroupNotice n;
    n.type = "sent";
    n.messageID = id;
    n.seq = seq;
    deliver(n);
  });
  c.groups().OnGroupTyping(
      [deliver](const std::string& room, const std::string& user, const std::string& state) {
        GroupNotice n;
        n.type = "typing";
        n.room = room;
        n.user = user;
        n.state = state;
        deliver(n);
      });
  c.groups().OnGroupOpReply(
      [deliver](frame::GroupOpPayload reply) { deliver(resultNotice(std::move(reply))); });
  c.groups().OnGroupKeys([deliver](const std::string& room) {
    GroupNotice n;
    n.type = "keys";
    n.room = room;
    deliver(n);
  });
}

}  // namespace kandro::mobile
