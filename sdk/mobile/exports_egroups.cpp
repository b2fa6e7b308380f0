// Encrypted-group exports. The slow ones (create, card change, join,
// revoke, picture, style) answer at
// once with a request id "e2eg-<n>" and run their work on a background task
// of the client; the work's result reaches the app as a "result" group
// notice through the ordered group delivery, possibly before the export has
// returned the id. The quick ones answer synchronously. The card's picture
// key never leaves the SDK through these functions.
#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <boost/stacktrace.hpp>

#include "internal/json/base64.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/frame/json_record_impl.h"
#include "pkg/frame/json_writer.h"
#include "pkg/frame/records_group.h"
#include "sdk/client/client.h"
#include "sdk/client/groups/group_card.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/mobile/events_groups.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"
#include "sdk/mobile/request_args.h"

using namespace kandro;
using namespace kandro::mobile;

namespace {

namespace log = kandro::logger;

// Shared by every handle of the process; the first id is e2eg-1.
std::atomic<int> requestCounter{0};

// The card document of Kandro_SetGroupCard; only name and desc are used,
// every other key is ignored.
struct CardDocument {
  std::string Name{};
  std::string Desc{};

  static constexpr std::string_view kJsonName = "GroupCard";
  static constexpr auto jsonFields() {
    using R = CardDocument;
    return std::tuple{frame::omitEmpty("name", &R::Name), frame::omitEmpty("desc", &R::Desc)};
  }
};

using Work = std::function<std::pair<frame::GroupOpPayload, Status>(client::Client&)>;

// A fault inside a guarded task: one error line through the process-wide
// logger.
void reportFault(const std::string& tag, std::string_view what) {
  logger::S()->error(
      "recovered panic",
      {log::str("tag", tag), log::str("err", what),
       log::str("stack", boost::stacktrace::to_string(boost::stacktrace::stacktrace()))});
}

frame::GroupOpPayload runWork(const Work& work, client::Client& c, const std::string& op,
                              const std::string& id) {
  const std::string tag = "mobile." + op;
  try {
    auto [rec, st] = work(c);
    rec.ReqID = id;
    rec.Op = op;
    rec.OK = st.ok();
    if (!st.ok()) rec.Error = st.message();
    return rec;
  } catch (const std::exception& ex) {
    reportFault(tag, ex.what());
  } catch (...) {
    reportFault(tag, "unknown fault");
  }
  frame::GroupOpPayload fallback;
  fallback.Op = op;
  fallback.ReqID = id;
  fallback.Error = "internal error";
  return fallback;
}

// Takes the next id and starts `work` on a task of the client; the id, or
// NULL for an unknown handle.
char* startWork(unsigned long long h, const std::string& op, Work work) {
  EntryPtr e = get(h);
  auto c = e ? clientOf(*e) : nullptr;
  if (!c) return nullptr;
  const std::string id = "e2eg-" + std::to_string(++requestCounter);
  std::weak_ptr<client::Client> weakClient = c;
  std::weak_ptr<Entry> weakEntry = e;
  c->safeGo("mobile." + op, [weakClient, weakEntry, op, id, work = std::move(work)] {
    auto client = weakClient.lock();
    if (!client) return;
    frame::GroupOpPayload rec = runWork(work, *client, op, id);
    // A closed handle delivers nothing: its adapters are gone with it.
    if (weakEntry.lock()) client->groups().DeliverGroupOpReply(std::move(rec));
  });
  return newCString(id);
}

// {"name"[,"desc"][,"color"][,"emoji"][,"avatar_rev"]}.
std::string cardView(const client::GroupCard& card) {
  frame::JsonWriter w;
  w.beginObject();
  w.key("name");
  w.string(card.Name);
  auto text = [&w](std::string_view key, const std::string& v) {
    if (v.empty()) return;
    w.key(key);
    w.string(v);
  };
  text("desc", card.Desc);
  text("color", card.Color);
  text("emoji", card.Emoji);
  if (card.Avatar && card.Avatar->Rev != 0) {
    w.key("avatar_rev");
    w.signedInt(card.Avatar->Rev);
  }
  w.endObject();
  return w.take();
}

char* cardViewResult(const std::pair<client::GroupCard, bool>& opened) {
  return opened.second ? newCString(cardView(opened.first)) : nullptr;
}

}  // namespace

extern "C" int Kandro_EncryptedGroupsSupported(unsigned long long h) {
  ClientRef f = lookupClient(h);
  return f.c && f.c->groups().EncryptedGroupsSupported() ? 1 : 0;
}

extern "C" char* Kandro_CreateEncryptedGroup(unsigned long long h, char* name, char* desc,
                                             char* membersJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto members = decodeStrings(arg(membersJSON));
  if (!members.ok()) return reqIDFailure(f, h, members.error(), "CreateEncryptedGroup");
  return startWork(h, "create",
                   [n = arg(name), d = arg(desc), m = std::move(*members)](client::Client& c) {
                     auto made = c.groups().CreateEncryptedGroup(n, d, m);
                     frame::GroupOpPayload rec;
                     rec.RoomID = made.value.RoomID;
                     rec.Members = made.value.Members;
                     rec.E2E = true;
                     return std::pair{std::move(rec), made.err};
                   });
}

extern "C" char* Kandro_SetGroupCard(unsigned long long h, char* room, char* cardJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  const std::string doc = arg(cardJSON);
  Result<CardDocument> card =
      doc.empty() ? Result<CardDocument>(errors::make("unexpected end of JSON input"))
                  : frame::decodeJson<CardDocument>(doc);
  if (!card.ok()) return reqIDFailure(f, h, card.error(), "SetGroupCard");
  return startWork(h, "meta", [r = arg(room), c = std::move(*card)](client::Client& cl) {
    Status st = cl.groups().RenameGroup(r, c.Name, c.Desc);
    frame::GroupOpPayload rec;
    rec.RoomID = r;
    return std::pair{std::move(rec), st};
  });
}

extern "C" char* Kandro_OpenGroupCard(unsigned long long h, char* room, char* sealedCard) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return cardViewResult(f.c->groups().OpenGroupCard(arg(room), arg(sealedCard)));
}

extern "C" char* Kandro_OpenGroupCardWithLink(unsigned long long h, char* room, char* sealedCard,
                                              char* linkKey) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return cardViewResult(
      f.c->groups().OpenGroupCardWithLink(arg(room), arg(sealedCard), arg(linkKey)));
}

extern "C" char* Kandro_GroupLinkKey(unsigned long long h, char* room) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto key = f.c->groups().GroupLinkKey(arg(room));
  return key.ok() ? newCString(*key) : nullptr;
}

extern "C" int Kandro_GroupIsEncrypted(unsigned long long h, char* room) {
  ClientRef f = lookupClient(h);
  return f.c && f.c->groups().IsEncryptedGroup(arg(room)) ? 1 : 0;
}

extern "C" char* Kandro_JoinEncryptedGroup(unsigned long long h, char* room, char* invite,
                                           char* linkKey) {
  if (!lookupClient(h).c) return nullptr;
  return startWork(h, "join",
                   [r = arg(room), i = arg(invite), k = arg(linkKey)](client::Client& c) {
                     auto joined = c.groups().JoinEncryptedGroup(r, i, k);
                     return std::pair{std::move(joined.value), joined.err};
                   });
}

extern "C" char* Kandro_RevokeEncryptedGroupLink(unsigned long long h, char* room) {
  if (!lookupClient(h).c) return nullptr;
  return startWork(h, "invite", [r = arg(room)](client::Client& c) {
    auto revoked = c.groups().RevokeEncryptedGroupLink(r);
    frame::GroupOpPayload rec;
    rec.RoomID = r;
    rec.Invite = std::move(revoked.value);
    return std::pair{std::move(rec), revoked.err};
  });
}

extern "C" char* Kandro_SetGroupPicture(unsigned long long h, char* room, char* pictureBase64) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto picture = kandro::json::base64Decode(arg(pictureBase64));
  if (!picture) {
    return reqIDFailure(f, h, errors::make("the picture is not base64"), "SetGroupPicture");
  }
  return startWork(h, "avatar", [r = arg(room), p = std::move(*picture)](client::Client& c) {
    frame::GroupOpPayload rec;
    rec.RoomID = r;
    return std::pair{std::move(rec), c.groups().SetGroupPicture(r, p)};
  });
}

extern "C" char* Kandro_SetGroupPictureStyle(unsigned long long h, char* room, char* color,
                                             char* emoji) {
  if (!lookupClient(h).c) return nullptr;
  return startWork(h, "avatar",
                   [r = arg(room), col = arg(color), em = arg(emoji)](client::Client& c) {
                     frame::GroupOpPayload rec;
                     rec.RoomID = r;
                     return std::pair{std::move(rec), c.groups().SetGroupPictureStyle(r, col, em)};
                   });
}

extern "C" char* Kandro_OpenGroupPicture(unsigned long long h, char* room, char* sealedCard,
                                         char* encryptedBase64) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto sealed = kandro::json::base64Decode(arg(encryptedBase64));
  if (!sealed) return nullptr;
  auto picture = f.c->groups().OpenGroupPicture(arg(room), arg(sealedCard), *sealed);
  return picture.ok() ? newCString(kandro::json::base64Encode(*picture)) : nullptr;
}
