// The documents the SDK hands the app in its callbacks, from peers and the
// service, each with what its reader makes of it: received messages, message
// events and their bodies, delete and clear commands, password and search
// answers, group notices, replies, event bodies, cursors and cards. The
// readers must keep taking and refusing exactly these.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/client/callback_payloads.h"
#include "app/client/group_payloads.h"
#include "app/store/text_entity_json.h"

namespace kandro::app {
namespace {

std::string opt(const std::optional<std::string>& s) { return s ? "'" + *s + "'" : "-"; }
std::string opt(const std::optional<int64_t>& n) { return n ? std::to_string(*n) : "-"; }
std::string opt(const std::optional<bool>& b) { return b ? (*b ? "true" : "false") : "-"; }

std::string entities(const std::optional<std::vector<TextEntity>>& list) {
  if (!list) return "-";
  return "[" + store::encodeTextEntities(*list) + "]";
}

std::string media(const MediaPayload& m) { return m.jsonString().value_or("?"); }

std::string edit(const MessageEventPayload::Edit& e) {
  std::string out =
      "edit " + e.messageId + " '" + e.text + "' " + entities(e.entities) + " " + opt(e.role) + " ";
  if (!e.media) return out + "-";
  for (const MediaPayload& m : *e.media) out += media(m);
  return out;
}

std::string body(const MessageEventPayload::Body& b) {
  std::string out;
  if (b.edit) out += "{" + edit(*b.edit) + "}";
  if (b.vote) {
    out += "{vote " + b.vote->messageId + " ";
    if (b.vote->options) {
      for (int64_t o : *b.vote->options) out += std::to_string(o) + ",";
    } else {
      out += "-";
    }
    out += " " + opt(b.vote->open) + "}";
  }
  if (b.reaction) {
    out += "{reaction " + b.reaction->messageId + " " + b.reaction->emoji + " " +
           opt(b.reaction->remove) + "}";
  }
  if (b.receipt) out += "{receipt " + b.receipt->messageId + " " + b.receipt->status + "}";
  if (b.media) out += "{media " + media(*b.media) + "}";
  auto del = [&](const char* name, const std::optional<MessageEventPayload::Delete>& d) {
    if (d) out += std::string("{") + name + " " + d->messageId + " " + opt(d->role) + "}";
  };
  del("delete", b.deleteEvent);
  if (b.file) {
    out += "{file " + b.file->fileId + " " + opt(b.file->filename) + " " + opt(b.file->size) + "}";
  }
  del("hidden", b.hidden);
  del("shown", b.shown);
  return out.empty() ? "{}" : out;
}

std::string message(const std::string& text) {
  auto p = decodePayload(text);
  if (!p.ok()) return "refused";
  return p->sender + " " + p->target + " " + p->messageId + " " + std::to_string(p->ts) + " '" +
         p->body + "' " + entities(p->entities) + " " + opt(p->security);
}

std::string event(const std::string& text) {
  auto e = decodeMessageEventPayload(text);
  if (!e.ok()) return "refused";
  return e->sender + " " + e->target + " " + e->messageId + " " + std::to_string(e->ts) + " " +
         e->kind + " " + body(e->body) + " " + opt(e->security);
}

std::string eventBody(const std::string& text) {
  auto b = decodeMessageEventBody(text);
  return b.ok() ? body(*b) : "refused";
}

std::string deleted(const std::string& text) {
  auto d = decodeMessageDeletedPayload(text);
  if (!d.ok()) return "refused";
  return d->commandId + " " + std::to_string(d->sequence) + " " + std::to_string(d->ts) + " " +
         d->actor + " " + d->messageId + " " + d->peerId + " " + d->scope;
}

std::string cleared(const std::string& text) {
  auto c = decodeChatClearedPayload(text);
  if (!c.ok()) return "refused";
  return c->commandId + " " + std::to_string(c->sequence) + " " + std::to_string(c->ts) + " " +
         c->actor + " " + c->peerId + " " + c->scope;
}

std::string password(const std::string& text) {
  auto p = decodePasswordChangedPayload(text);
  if (!p.ok()) return "refused";
  return opt(p->accessToken) + " " + opt(p->refreshToken) + " " + opt(p->expiresIn) + " " +
         opt(p->error);
}

// Group records through their own writer, which puts every present member.
std::string groups(const std::vector<GroupInfoWire>& list) {
  GroupOpPayload holder("", std::nullopt);
  holder.groups = list;
  return encodeGroupOpPayload(holder);
}

std::string search(const std::string& text) {
  auto s = decodeUserSearchResultPayload(text);
  if (!s.ok()) return "refused";
  std::string out;
  if (s->matches) {
    for (const std::string& m : *s->matches) out += m + ",";
  } else {
    out += "-";
  }
  return out + " " + (s->channels ? groups(*s->channels) : "-");
}

std::string notice(const std::string& text) {
  auto n = decodeGroupNotice(text);
  if (!n.ok()) return "refused";
  std::string seq = n->seq ? std::to_string(*n->seq) : "-";
  return n->type + " " + opt(n->room) + " " + opt(n->sender) + " " + opt(n->messageId) + " " + seq +
         " " + opt(n->ts) + " " + opt(n->kind) + " " + opt(n->replay) + " " + opt(n->e2e) + " " +
         entities(n->entities) + " " + opt(n->text) + " " + opt(n->body) + " " + opt(n->user) +
         " " + opt(n->state) + " " + (n->result ? encodeGroupOpPayload(*n->result) : "-");
}

std::string reply(const std::string& text) {
  auto p = decodeGroupOpPayload(text);
  return p.ok() ? encodeGroupOpPayload(*p) : "refused";
}

std::string groupBody(const std::string& text) {
  auto b = decodeGroupEventBody(text);
  return b.ok() ? encodeGroupEventBody(*b) : "refused";
}

std::string cursor(const std::string& text) {
  auto c = decodeGroupCursor(text);
  return c.ok() ? encodeGroupCursor(*c) : "refused";
}

std::string card(const std::string& text) {
  auto c = decodeGroupCardView(text);
  if (!c) return "refused";
  return "'" + c->name + "' '" + c->desc + "' " + opt(c->color) + " " + opt(c->emoji) + " " +
         std::to_string(c->avatarRev);
}

struct Document {
  const char* reader;
  std::string text;
  std::string read;
};

TEST(PeerDocumentsTest, EachReaderTakesAndRefusesWhatItAlwaysDid) {
  const std::map<std::string, std::function<std::string(const std::string&)>> readers = {
      {"message", message},      {"event", event},     {"event body", eventBody},
      {"deleted", deleted},      {"cleared", cleared}, {"password", password},
      {"search", search},        {"notice", notice},   {"reply", reply},
      {"group body", groupBody}, {"cursor", cursor},   {"card", card},
  };
  const std::string msg = R"({"sender":"a","target":"b","message_id":"m","ts":)";
  const std::string ev = R"({"sender":"a","target":"b","message_id":"e1","ts":5,"kind":"k",)";
  const std::string del = R"({"command_id":"c","ts":1,"actor":"a","message_id":"m",)"
                          R"("peer_id":"p","scope":"s","sequence":)";
  const std::vector<Document> documents = {
      // Received messages.
      {"message", msg + R"(1,"body":"hi"})", "a b m 1 'hi' - -"},
      {"message",
       msg + R"(1700000000123,"body":"hi","entities":[{"type":"link","offset":0,)"
             R"("length":2,"url":"https://x"}],"security":"suspect"})",
       R"(a b m 1700000000123 'hi' [[{"length":2,"offset":0,"type":"link","url":"https://x"}]] 'suspect')"},
      {"message",
       msg + R"(2.0,"body":"","entities":[{"type":"b","offset":1e1,"length":3,)"
             R"("url":null}]})",
       R"(a b m 2 '' [[{"length":3,"offset":10,"type":"b"}]] -)"},
      {"message", msg + R"(-0.0,"body":"","entities":[],"security":null})", "a b m 0 '' [] -"},
      {"message", msg + R"(-9223372036854775808,"body":""})", "a b m -9223372036854775808 '' - -"},
      {"message", msg + R"(1,"body":"x","sender":"z","extra":[1]})", "z b m 1 'x' - -"},
      {"message", msg + R"(1})", "refused"},
      {"message", msg + R"(1,"body":null})", "refused"},
      {"message", msg + R"(1.5,"body":""})", "refused"},
      {"message", msg + R"(9223372036854775808,"body":""})", "refused"},
      {"message", msg + R"(9.3e18,"body":""})", "refused"},
      {"message", msg + R"("1","body":""})", "refused"},
      {"message", msg + R"(1,"body":"","security":1})", "refused"},
      {"message", msg + R"(1,"body":"","entities":[{"type":"b","offset":0}]})", "refused"},
      {"message", msg + R"(1,"body":"","entities":[null]})", "refused"},
      {"message", msg + R"(1,"body":"","entities":{"type":"b"}})", "refused"},
      {"message", msg + R"(1,"body":"","entities":[{"type":"b","offset":0,"length":1,"url":2}]})",
       "refused"},
      {"message", R"({"sender":null,"target":"b","message_id":"m","ts":1,"body":""})", "refused"},
      {"message", msg + R"(1,"body":"one","body":"two"})", "a b m 1 'two' - -"},
      {"message", "\xEF\xBB\xBF" + msg + R"(1,"body":""})", "a b m 1 '' - -"},
      {"message", "[]", "refused"},
      {"message", "null", "refused"},
      {"message", "\"text\"", "refused"},
      {"message", "{\"sender\":", "refused"},
      {"message", "", "refused"},
      // Message events.
      {"event", ev + R"("body":{}})", "a b e1 5 k {} -"},
      {"event",
       ev + R"("body":{"edit":{"message_id":"m0","text":"new"},)"
            R"("media":{"file_id":"f","type":"photo","w":3},)"
            R"("hidden":{"message_id":"m1"},"delete":{"message_id":"m2","role":"owner"}},)"
            R"("security":"s"})",
       R"(a b e1 5 k {edit m0 'new' - - -}{media {"file_id":"f","type":"photo","w":3}}{delete m2 'owner'}{hidden m1 -} 's')"},
      {"event",
       ev + R"("body":{"vote":{"message_id":"p","options":[0,2.0],"open":true},)"
            R"("reaction":{"message_id":"m","emoji":"x","remove":false},)"
            R"("receipt":{"message_id":"m","status":"read"},)"
            R"("file":{"file_id":"f","filename":"a.txt","size":12},)"
            R"("shown":{"message_id":"m3","role":null}}})",
       "a b e1 5 k {vote p 0,2, true}{reaction m x false}{receipt m read}{file f 'a.txt' 12}"
       "{shown m3 -} -"},
      {"event",
       ev + R"("body":{"edit":{"message_id":"m","text":"t","entities":[{"type":"i",)"
            R"("offset":0,"length":1}],"role":"admin","media":[{"file_id":"f",)"
            R"("type":"photo"}]}}})",
       R"(a b e1 5 k {edit m 't' [[{"length":1,"offset":0,"type":"i"}]] 'admin' {"file_id":"f","type":"photo"}} -)"},
      {"event",
       ev + R"("body":{"vote":null,"reaction":{"message_id":"m0","emoji":"x",)"
            R"("peer_message":true}}})",
       "a b e1 5 k {reaction m0 x -} -"},
      {"event", ev + R"("body":"x"})", "refused"},
      {"event", ev + R"("body":null})", "refused"},
      {"event", R"({"sender":"a","target":"b","message_id":"e1","ts":5,"kind":"k"})", "refused"},
      {"event", R"({"sender":"a","target":"b","message_id":"e1","ts":5,"body":{}})", "refused"},
      {"event", ev + R"("body":{"reaction":{"message_id":"m0"}}})", "refused"},
      {"event", ev + R"("body":{"vote":{"message_id":"p","options":[1.5]}}})", "refused"},
      {"event", ev + R"("body":{"vote":{"message_id":"p","options":[null]}}})", "refused"},
      {"event", ev + R"("body":{"media":{"type":"photo"}}})", "refused"},
      {"event", ev + R"("body":{"media":{"file_id":"f","type":"photo","w":1.0}}})", "refused"},
      {"event", ev + R"("body":{"edit":{"message_id":"m","text":"t","media":[{"file_id":"f"}]}}})",
       "refused"},
      {"event", ev + R"("body":{"edit":{"message_id":"m","text":"t","media":[null]}}})", "refused"},
      {"event", ev + R"("body":{"file":{"file_id":"f","size":-1.5}}})", "refused"},
      {"event", ev + R"("body":{"receipt":{"message_id":"m","status":1}}})", "refused"},
      {"event", ev + R"("body":{"hidden":[]}})", "refused"},
      // A group event notice's body alone.
      {"event body", R"({"reaction":{"message_id":"m","emoji":"x"}})", "{reaction m x -}"},
      {"event body", "{}", "{}"},
      {"event body", R"({"delete":{"message_id":"m","role":7}})", "refused"},
      {"event body", "[]", "refused"},
      {"event body", "null", "refused"},
      // Delete and clear commands.
      {"deleted", del + "7}", "c 7 1 a m p s"},
      {"deleted", del + "18446744073709551615}", "c 18446744073709551615 1 a m p s"},
      {"deleted", del + "7.0}", "c 7 1 a m p s"},
      {"deleted", del + "-1}", "refused"},
      {"deleted", del + "-1.0}", "refused"},
      {"deleted", del + "\"7\"}", "refused"},
      {"deleted", del + "18446744073709551616}", "refused"},
      {"deleted", del + "1.8446744073709552e19}", "refused"},
      {"deleted",
       R"({"command_id":"c","sequence":1,"ts":1,"message_id":"m","peer_id":"p","scope":"s"})",
       "refused"},
      {"cleared", R"({"command_id":"c","sequence":1,"ts":1,"actor":"a","peer_id":"p","scope":"s"})",
       "c 1 1 a p s"},
      {"cleared",
       R"({"command_id":"c","sequence":1,"ts":1,"actor":"a","peer_id":"p","scope":null})",
       "refused"},
      {"cleared", "{}", "refused"},
      // Password and search answers.
      {"password", "{}", "- - - -"},
      {"password", R"({"access_token":"t","refresh_token":"r","expires_in":900,"error":null})",
       "'t' 'r' 900 -"},
      {"password", R"({"expires_in":9e2})", "- - 900 -"},
      {"password", R"({"expires_in":"900"})", "refused"},
      {"password", R"({"error":false})", "refused"},
      {"search", "{}", "- -"},
      {"search",
       R"({"matches":["p1","p2"],"channels":[{"room_id":"c-1","type":"channel",)"
       R"("name":"News","members":12.0,"avatar":{"rev":1,"color":"#fff"}}]})",
       R"(p1,p2, {"groups":[{"avatar":{"color":"#fff","rev":1},"members":12,"name":"News","room_id":"c-1","type":"channel"}],"op":""})"},
      {"search", R"({"matches":[1]})", "refused"},
      {"search", R"({"matches":[null]})", "refused"},
      {"search", R"({"matches":"p1"})", "refused"},
      {"search", R"({"matches":["p"],"channels":[{"name":"x"}]})", "refused"},
      // Group notices.
      {"notice", R"({"type":"keys","room":"g1"})", "keys 'g1' - - - - - - - - - - - - -"},
      {"notice",
       R"({"type":"event","room":"g-1","sender":"bob","message_id":"m","seq":4,)"
       R"("ts":1700.0,"kind":"text","replay":false,"e2e":true,"entities":[{"type":"b",)"
       R"("offset":0,"length":2}],"text":"hi","user":"u","state":"s","body":{"x":[1,2.5]}})",
       R"(event 'g-1' 'bob' 'm' 4 1700 'text' false true [[{"length":2,"offset":0,"type":"b"}]] 'hi' '{"x":[1,2.5]}' 'u' 's' -)"},
      {"notice", R"({"type":"result","result":{"op":"create","ok":true,"room_id":"g-2"}})",
       R"(result - - - - - - - - - - - - - {"ok":true,"op":"create","room_id":"g-2"})"},
      {"notice", R"({"type":"event","body":null,"seq":null})", "event - - - - - - - - - - - - - -"},
      {"notice", R"({"type":"event","body":"a/b"})", R"(event - - - - - - - - - - '"a\/b"' - - -)"},
      {"notice", R"({"room":"g1"})", "refused"},
      {"notice", R"({"type":null})", "refused"},
      {"notice", R"({"type":"result","result":[1]})", "refused"},
      {"notice", R"({"type":"result","result":{"ok":true}})", "refused"},
      {"notice", R"({"type":"sent","seq":-3})", "refused"},
      {"notice", R"({"type":"event","ts":1.25})", "refused"},
      {"notice", R"({"type":"event","replay":1})", "refused"},
      {"notice", R"({"type":"event","entities":[{"type":"b","offset":0,"length":"1"}]})",
       "refused"},
      // Group replies.
      {"reply", R"({"op":"list","req_id":"r1","ok":true})",
       R"({"ok":true,"op":"list","req_id":"r1"})"},
      {"reply",
       R"({"op":"history","limit":50.0,"more":false,"before":{"seq":3.0,)"
       R"("stream_created":9,"bucket":-2}})",
       R"({"before":{"bucket":-2,"seq":3,"stream_created":9},"limit":50,"more":false,"op":"history"})"},
      {"reply", R"({"op":"sync","seq":12,"e2e":true,"ok":null,"groups":null})", R"({"op":"sync"})"},
      {"reply",
       R"({"op":"members","after":18446744073709551615,"member_list":[{"user_id":"u",)"
       R"("role":"admin"},{"user_id":"v","role":"member","joined_at":5}]})",
       R"({"after":18446744073709551615,"member_list":[{"role":"admin","user_id":"u"},{"joined_at":5,"role":"member","user_id":"v"}],"op":"members"})"},
      {"reply",
       R"({"op":"sync","streams":{"g-1":-5},"cursors":{"g-1":{"seq":1,"stream_created":2}},)"
       R"("behind":["g-1"],"gone":[],"deleted":["g-3"]})",
       R"({"behind":["g-1"],"cursors":{"g-1":{"seq":1,"stream_created":2}},"deleted":["g-3"],"gone":[],"op":"sync","streams":{"g-1":-5}})"},
      {"reply",
       R"({"op":"reactions","reactions":[{"message_id":"m","counts":{"x":2},"mine":["x"],)"
       R"("votes":[1,0],"my_votes":[0]}],"message_ids":["m"],"poll_ids":[]})",
       R"({"message_ids":["m"],"op":"reactions","poll_ids":[],"reactions":[{"counts":{"x":2},"message_id":"m","mine":["x"],"my_votes":[0],"votes":[1,0]}]})"},
      {"reply",
       R"({"op":"avatar_get","avatar_data":"YWI=","avatar":{"rev":2,"kind":"emoji",)"
       R"("emoji":"x"},"avatar_rev":2,"not_modified":false,"clear_avatar":true})",
       R"({"avatar":{"emoji":"x","kind":"emoji","rev":2},"avatar_data":"YWI=","avatar_rev":2,"clear_avatar":true,"not_modified":false,"op":"avatar_get"})"},
      {"reply",
       R"({"op":"list","groups":[{"room_id":"g-1","last":"YWJj","notify":false,)"
       R"("blocked":true,"e2e":true,"card":"k","access":"open","add_by":"admins",)"
       R"("forward":"on","owner":"o","desc":"d","role":"owner"}]})",
       R"({"groups":[{"access":"open","add_by":"admins","card":"k","desc":"d","e2e":true,"forward":"on","last":"YWJj","notify":false,"owner":"o","role":"owner","room_id":"g-1"}],"op":"list"})"},
      {"reply",
       R"({"op":"invite","invite":"i","revoke":false,"message_id":"m","clear_desc":true,)"
       R"("on":true,"rooms":["g-1"],"members":["a"],"role":"admin","name":"n","desc":"d",)"
       R"("type":"group","error":"e","access":"a","add_by":"b","forward":"f","room_id":"g-1"})",
       R"({"access":"a","add_by":"b","clear_desc":true,"desc":"d","error":"e","forward":"f","invite":"i","members":["a"],"message_id":"m","name":"n","on":true,"op":"invite","revoke":false,"role":"admin","room_id":"g-1","rooms":["g-1"],"type":"group"})"},
      {"reply", R"({"req_id":"r1","ok":true})", "refused"},
      {"reply", R"({"op":7})", "refused"},
      {"reply", R"({"op":"list","ok":"true"})", "refused"},
      {"reply", R"({"op":"history","limit":1.5})", "refused"},
      {"reply", R"({"op":"members","after":-1})", "refused"},
      {"reply", R"({"op":"members","after":18446744073709551616})", "refused"},
      {"reply", R"({"op":"list","groups":[{"name":"x"}]})", "refused"},
      {"reply", R"({"op":"list","groups":[null]})", "refused"},
      {"reply", R"({"op":"list","groups":[{"room_id":"g-1","last":"a*"}]})", "refused"},
      {"reply", R"({"op":"list","groups":[{"room_id":"g-1","last":"YW\nJj"}]})", "refused"},
      {"reply", R"({"op":"members","member_list":[{"user_id":"u"}]})", "refused"},
      {"reply", R"({"op":"sync","streams":{"g-1":9223372036854775808}})", "refused"},
      {"reply", R"({"op":"sync","streams":{"g-1":null}})", "refused"},
      {"reply", R"({"op":"sync","cursors":{"g-1":3}})", "refused"},
      {"reply", R"({"op":"sync","behind":["g-1",null]})", "refused"},
      {"reply", R"({"op":"avatar_get","avatar_data":"@@@@"})", "refused"},
      {"reply", R"({"op":"avatar_get","avatar_data":"YWI"})", "refused"},
      {"reply", R"({"op":"avatar_get","avatar_data":"YWI=\n"})", "refused"},
      {"reply", R"({"op":"avatar_get","avatar_data":"YW\r\nI="})", "refused"},
      {"reply", R"({"op":"avatar_get","avatar_data":"YW=="})",
       R"({"avatar_data":"YQ==","op":"avatar_get"})"},
      {"reply", R"({"op":"avatar_get","avatar_data":"Y=I="})", "refused"},
      {"reply", R"({"op":"avatar_get","avatar_data":""})",
       R"({"avatar_data":"","op":"avatar_get"})"},
      {"reply", R"({"op":"avatar_get","avatar_data":[1]})", "refused"},
      {"reply", R"({"op":"avatar_get","avatar":{"kind":"color"}})", "refused"},
      {"reply", R"({"op":"reactions","reactions":[{"counts":{"x":1}}]})", "refused"},
      {"reply", R"({"op":"reactions","reactions":[{"message_id":"m","counts":{"x":1.5}}]})",
       "refused"},
      {"reply", "[]", "refused"},
      {"reply", "null", "refused"},
      // Group event bodies, cursors and cards.
      {"group body",
       R"({"members":["a","b"],"role":"admin","add_by":"admins",)"
       R"("avatar":{"rev":4,"kind":"emoji"},"x":1})",
       R"({"add_by":"admins","avatar":{"kind":"emoji","rev":4},"members":["a","b"],"role":"admin"})"},
      {"group body",
       R"({"owner":"o","type":"channel","name":"n","desc":"d","access":"a",)"
       R"("forward":"f","card":"c"})",
       R"({"access":"a","card":"c","desc":"d","forward":"f","name":"n","owner":"o","type":"channel"})"},
      {"group body", "{}", "{}"},
      {"group body", R"({"members":"alice"})", "refused"},
      {"group body", R"({"members":[null]})", "refused"},
      {"group body", R"({"avatar":{"rev":"4"}})", "refused"},
      {"cursor", R"({"seq":1,"stream_created":2})", R"({"seq":1,"stream_created":2})"},
      {"cursor", R"({"seq":18446744073709551615,"stream_created":-3,"bucket":-2147483648})",
       R"({"bucket":-2147483648,"seq":18446744073709551615,"stream_created":-3})"},
      {"cursor", R"({"seq":1,"stream_created":2,"bucket":2147483647.0})",
       R"({"bucket":2147483647,"seq":1,"stream_created":2})"},
      {"cursor", R"({"seq":1})", "refused"},
      {"cursor", R"({"seq":1,"stream_created":2,"bucket":2147483648})", "refused"},
      {"cursor", R"({"seq":1,"stream_created":2,"bucket":-2147483649})", "refused"},
      {"cursor", R"({"seq":-1,"stream_created":2})", "refused"},
      {"card", R"({"name":null,"color":"#fff"})", "'' '' '#fff' - 0"},
      {"card", R"({"name":"n","desc":"d","color":"c","emoji":"e","avatar_rev":3})",
       "'n' 'd' 'c' 'e' 3"},
      {"card", R"({"name":1,"desc":"d","color":2,"emoji":"e","avatar_rev":"3"})", "'' 'd' - 'e' 0"},
      {"card", R"({"avatar_rev":3.0})", "'' '' - - 3"},
      {"card", R"({"avatar_rev":3.5})", "'' '' - - 0"},
      {"card", "[]", "refused"},
      {"card", "{", "refused"},
  };
  for (const Document& d : documents) {
    SCOPED_TRACE(std::string(d.reader) + " " + d.text);
    EXPECT_EQ(readers.at(d.reader)(d.text), d.read);
  }
}

}  // namespace
}  // namespace kandro::app
