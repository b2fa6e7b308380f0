// Group and channel exports: group operations written as JSON, formatted
// messages and edits, deletions, typing, channel posts, polls, votes, post
// edits, a post's media upload and channel media downloads, and the group
// callback's registration. Each string-returning request logs a failure as
// "mobile: <name> failed" with the handle and the error and returns NULL; an
// unknown handle returns NULL (or -1, or 0) without a log line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/frame/json_record_impl.h"
#include "pkg/frame/records_events.h"
#include "pkg/frame/records_group.h"
#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"
#include "sdk/mobile/request_args.h"

using namespace kandro;
using namespace kandro::mobile;

namespace {

namespace log = kandro::logger;

// A JSON array of records; NULL or "" gives an empty list.
template <typename T>
Result<std::vector<T>> decodeList(const char* doc) {
  const std::string text = arg(doc);
  std::vector<T> out;
  if (text.empty()) return out;
  auto j = kandro::json::parse(text);
  if (!j) return errors::make("invalid JSON document");
  if (!j->is_array()) return errors::make("not a JSON array");
  for (const auto& v : *j) {
    auto rec = frame::decodeJson<T>(v.dump());
    if (!rec.ok()) return rec.error();
    out.push_back(std::move(*rec));
  }
  return out;
}

// One required record; NULL or "" does not decode.
template <typename T>
Result<T> decodeOne(const char* doc) {
  const std::string text = arg(doc);
  if (text.empty()) return errors::make("unexpected end of JSON input");
  auto j = kandro::json::parse(text);
  if (!j) return errors::make("invalid JSON document");
  if (!j->is_object()) return errors::make("not a JSON object");
  return frame::decodeJson<T>(text);
}

// An optional record; NULL or "" gives none.
template <typename T>
Result<std::optional<T>> decodeOptional(const char* doc) {
  if (arg(doc).empty()) return std::optional<T>{};
  auto rec = decodeOne<T>(doc);
  if (!rec.ok()) return rec.error();
  return std::optional<T>(std::move(*rec));
}

char* idResult(const ClientRef& f, unsigned long long h, const Result<std::string>& id,
               std::string_view name) {
  if (!id.ok()) return reqIDFailure(f, h, id.error(), name);
  return newCString(*id);
}

// The post exports decode entities, then media, then the poll.
struct PostDocs {
  std::vector<frame::TextEntity> entities;
  std::vector<frame::MessageMediaEvent> media;
  std::optional<frame::MessagePoll> poll;
};

Result<PostDocs> decodePost(const char* entitiesJSON, const char* mediaJSON, const char* pollJSON) {
  PostDocs d;
  auto entities = decodeList<frame::TextEntity>(entitiesJSON);
  if (!entities.ok()) return entities.error();
  d.entities = std::move(*entities);
  auto media = decodeList<frame::MessageMediaEvent>(mediaJSON);
  if (!media.ok()) return media.error();
  d.media = std::move(*media);
  auto poll = decodeOptional<frame::MessagePoll>(pollJSON);
  if (!poll.ok()) return poll.error();
  d.poll = std::move(*poll);
  return d;
}

char* sendPost(unsigned long long h, const char* channel, const char* text,
               const char* entitiesJSON, const char* mediaJSON, const char* pollJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto docs = decodePost(entitiesJSON, mediaJSON, pollJSON);
  if (!docs.ok()) return reqIDFailure(f, h, docs.error(), "SendPost");
  return idResult(
      f, h,
      f.c->groups().SendPost(arg(channel), arg(text), docs->entities, docs->media, docs->poll),
      "SendPost");
}

using FormattedOp = Result<std::string> (client::MessageRouter::*)(
    const std::string&, const std::string&, const std::string&,
    const std::vector<frame::TextEntity>&);

char* sendFormatted(unsigned long long h, const char* to, const char* messageId, const char* text,
                    const char* entitiesJSON, FormattedOp op, std::string_view name) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto entities = decodeList<frame::TextEntity>(entitiesJSON);
  if (!entities.ok()) return reqIDFailure(f, h, entities.error(), name);
  return idResult(f, h, (f.c->messages().*op)(arg(to), arg(messageId), arg(text), *entities), name);
}

}  // namespace

extern "C" void Kandro_SetOnGroup(unsigned long long h, KandroOnGroup fn, void* ctx) {
  if (EntryPtr e = get(h))
    setPair(*e, &ClientCallbacks::onGroup, &ClientCallbacks::onGroupUD, fn, ctx);
}

extern "C" int Kandro_GroupsSupported(unsigned long long h) {
  ClientRef f = lookupClient(h);
  return f.c && f.c->session().server().groups() ? 1 : 0;
}

extern "C" char* Kandro_GroupOp(unsigned long long h, char* opJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto op = decodeOne<frame::GroupOpPayload>(opJSON);
  if (!op.ok()) return reqIDFailure(f, h, op.error(), "GroupOp");
  const std::string name = "GroupOp " + op->Op;
  auto sent = f.c->groups().SendGroupOp(std::move(*op));
  if (!sent.err.ok()) return reqIDFailure(f, h, sent.err, name);
  return newCString(sent.reqID);
}

extern "C" char* Kandro_SendFormattedMessage(unsigned long long h, char* to, char* messageId,
                                             char* text, char* entitiesJSON) {
  return sendFormatted(h, to, messageId, text, entitiesJSON,
                       &client::MessageRouter::SendFormattedMessage, "SendFormattedMessage");
}

extern "C" char* Kandro_SendFormattedEdit(unsigned long long h, char* to, char* messageId,
                                          char* text, char* entitiesJSON) {
  return sendFormatted(h, to, messageId, text, entitiesJSON,
                       &client::MessageRouter::SendFormattedEdit, "SendFormattedEdit");
}

extern "C" char* Kandro_DeleteGroupMessage(unsigned long long h, char* room, char* messageId) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return idResult(f, h, f.c->groups().DeleteGroupMessage(arg(room), arg(messageId)),
                  "DeleteGroupMessage");
}

extern "C" char* Kandro_UploadPostFile(unsigned long long h, char* room, char* path,
                                       char* mediaJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto media = decodeOne<frame::MessageMediaEvent>(mediaJSON);
  if (!media.ok()) return reqIDFailure(f, h, media.error(), "UploadPostFile");
  auto [done, st] = f.c->files().UploadPostFile(arg(room), arg(path), std::move(*media));
  if (!st.ok()) return reqIDFailure(f, h, st, "UploadPostFile");
  auto doc = frame::encodeJson(done);
  return newCString(doc.ok() ? *doc : std::string("{}"));
}

extern "C" char* Kandro_SendPost(unsigned long long h, char* channel, char* text,
                                 char* entitiesJSON, char* mediaJSON) {
  return sendPost(h, channel, text, entitiesJSON, mediaJSON, nullptr);
}

extern "C" char* Kandro_SendPollPost(unsigned long long h, char* channel, char* text,
                                     char* entitiesJSON, char* mediaJSON, char* pollJSON) {
  return sendPost(h, channel, text, entitiesJSON, mediaJSON, pollJSON);
}

extern "C" char* Kandro_SendVote(unsigned long long h, char* room, char* messageId, int option,
                                 int remove) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  frame::MessageVoteEvent vote;
  vote.MessageID = arg(messageId);
  vote.Option = option;
  vote.Remove = remove != 0;
  return idResult(f, h, f.c->groups().SendVoteEvent(arg(room), vote), "SendVote");
}

extern "C" char* Kandro_SendVoteJSON(unsigned long long h, char* room, char* voteJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto vote = decodeOne<frame::MessageVoteEvent>(voteJSON);
  if (!vote.ok()) return reqIDFailure(f, h, vote.error(), "SendVoteJSON");
  return idResult(f, h, f.c->groups().SendVoteEvent(arg(room), *vote), "SendVoteJSON");
}

extern "C" char* Kandro_SendPostEdit(unsigned long long h, char* channel, char* messageId,
                                     char* text, char* entitiesJSON, char* mediaJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto docs = decodePost(entitiesJSON, mediaJSON, nullptr);
  if (!docs.ok()) return reqIDFailure(f, h, docs.error(), "SendPostEdit");
  // The media list is always sent, so an edit states the post's whole media.
  return idResult(f, h,
                  f.c->groups().SendPostEdit(arg(channel), arg(messageId), arg(text),
                                             docs->entities, std::move(docs->media)),
                  "SendPostEdit");
}

extern "C" int Kandro_SendGroupTyping(unsigned long long h, char* room, int typing) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  return f.c->groups().SendGroupTyping(arg(room), typing != 0 ? "typing" : "").ok() ? 0 : -1;
}

extern "C" int Kandro_DownloadChannelMedia(unsigned long long h, char* room, char* fileId) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  const std::string id = arg(fileId);
  Status st = f.c->files().DownloadChannelMedia(arg(room), id);
  if (!st.ok()) {
    f.log->error("mobile: DownloadChannelMedia failed",
                 {log::str("file_id", id), log::str("err", st.message())});
    return -1;
  }
  return 0;
}
