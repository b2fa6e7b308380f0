#include "sdk/mobile/event_documents.h"

#include "internal/ids/group_id.h"
#include "internal/json/json_reader.h"
#include "pkg/frame/json_writer.h"

namespace kandro::mobile {
namespace {

void writeHead(frame::JsonWriter& w, const frame::MessageHeader& h) {
  w.key("sender");
  w.string(h.SenderID);
  w.key("target");
  w.string(h.TargetID);
  w.key("message_id");
  w.string(h.MessageID);
  w.key("ts");
  w.signedInt(h.Timestamp);
}

void writeSecurity(frame::JsonWriter& w, const std::string& security) {
  if (security.empty()) return;
  w.key("security");
  w.string(security);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string securityLabel(const frame::MessageHeader& header) {
  if (!header.E2E.empty()) return "encrypted";
  if (ids::isGroupId(header.TargetID)) return "";
  // Without a key manager nothing says that the message should have been
  // sealed.
  return "clear";
}

std::string messageJSON(const frame::MessageHeader& header, std::string_view body,
                        const std::string& security) {
  frame::JsonWriter w;
  w.beginObject();
  writeHead(w, header);
  w.key("body");
  w.string(body);
  if (!header.Entities.empty()) {
    w.key("entities");
    w.beginArray();
    for (const auto& e : header.Entities) {
      w.beginObject();
      w.key("type");
      w.string(e.Type);
      w.key("offset");
      w.signedInt(e.Offset);
      w.key("length");
      w.signedInt(e.Length);
      if (!e.URL.empty()) {
        w.key("url");
        w.string(e.URL);
      }
      w.endObject();
    }
    w.endArray();
  }
  writeSecurity(w, security);
  w.endObject();
  return w.take();
}

Result<std::string> messageEventJSON(const frame::MessageHeader& header, std::string_view body,
                                     const std::string& security) {
  auto compact = compactJson(body);
  if (!compact) return errors::make("json: the message body is not one valid JSON value");
  frame::JsonWriter w;
  w.beginObject();
  writeHead(w, header);
  w.key("kind");
  w.string(header.Kind);
  w.key("body");
  w.raw(*compact);
  writeSecurity(w, security);
  w.endObject();
  return w.take();
}

namespace {

// The fields every delete or clear command starts with, in wire order.
template <typename Command>
void writeCommandHead(frame::JsonWriter& w, const Command& c) {
  w.key("command_id");
  w.string(c.CommandID);
  w.key("sequence");
  w.unsignedInt(c.Sequence);
  w.key("ts");
  w.signedInt(c.Timestamp);
  w.key("actor");
  w.string(c.Actor);
}

}  // namespace

std::string messageDeletedJSON(const frame::MessageDeletedCommand& c) {
  frame::JsonWriter w;
  w.beginObject();
  writeCommandHead(w, c);
  w.key("message_id");
  w.string(c.MessageID);
  w.key("peer_id");
  w.string(c.PeerID);
  w.key("scope");
  w.string(c.Scope);
  w.endObject();
  return w.take();
}

std::string chatClearedJSON(const frame::ChatClearedCommand& c) {
  frame::JsonWriter w;
  w.beginObject();
  writeCommandHead(w, c);
  w.key("peer_id");
  w.string(c.PeerID);
  w.key("scope");
  w.string(c.Scope);
  w.endObject();
  return w.take();
}

std::optional<std::string> compactJson(std::string_view json) {
  if (!kandro::json::accept(json, kEmbeddedBodyLimits)) return std::nullopt;
  std::string out;
  out.reserve(json.size());
  size_t i = 0;
  while (i < json.size()) {
    const char c = json[i];
    if (isSpace(c)) {
      ++i;
      continue;
    }
    if (c != '"') {
      out += c;
      ++i;
      continue;
    }
    // A string: its escape sequences stay as written; the runs of raw
    // characters between them get the writer's escaping, which adds the
    // \u003c forms.
    out += '"';
    size_t end = i + 1;
    size_t run = end;
    while (end < json.size() && json[end] != '"') {
      if (json[end] != '\\') {
        ++end;
        continue;
      }
      frame::appendJsonEscaped(out, json.substr(run, end - run));
      out.append(json.substr(end, 2));
      end += 2;
      run = end;
    }
    frame::appendJsonEscaped(out, json.substr(run, end - run));
    out += '"';
    i = end + 1;
  }
  return out;
}

}  // namespace kandro::mobile
