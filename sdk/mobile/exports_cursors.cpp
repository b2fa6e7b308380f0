// Dedup cursor exports: the app carries the client's five dedup cursors
// across launches by exporting them before Kandro_Close and seeding them
// into the next client before Kandro_Connect.
#include <map>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/json_writer.h"
#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"

using namespace kandro;
using namespace kandro::mobile;

namespace {

namespace log = kandro::logger;

// A JSON object of unsigned 64-bit integers. Refuses anything else: an empty
// text, negative, fractional or too large numbers, other value types.
Result<std::map<std::string, uint64_t>> decodeSeqMap(const char* text) {
  const std::string doc = arg(text);
  auto parsed = kandro::json::parse(doc);
  if (!parsed) return errors::make("invalid JSON document");
  const nlohmann::json& j = *parsed;
  std::map<std::string, uint64_t> out;
  if (j.is_null()) return out;
  if (!j.is_object()) return errors::make("the document is not a JSON object");
  for (const auto& [key, value] : j.items()) {
    if (!value.is_number_unsigned()) {
      return errors::format("value of {:?} is not an unsigned 64-bit integer", key);
    }
    out[key] = value.get<uint64_t>();
  }
  return out;
}

std::string encodeSeqMap(const std::map<std::string, uint64_t>& m) {
  frame::JsonWriter w;
  w.beginObject();
  for (const auto& [k, v] : m) {
    w.key(k);
    w.unsignedInt(v);
  }
  w.endObject();
  return w.take();
}

int seedSeqMap(unsigned long long h, const char* doc, std::string_view name,
               void (client::ReceiveDedup::*apply)(const std::map<std::string, uint64_t>&)) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle(name, h);
    return -1;
  }
  auto m = decodeSeqMap(doc);
  if (!m.ok()) {
    f.log->error(std::string("mobile: ") + std::string(name) + ": bad JSON",
                 {log::str("err", m.error().message())});
    return -1;
  }
  (f.c->dedup().*apply)(*m);
  return static_cast<int>(m->size());
}

}  // namespace

extern "C" int Kandro_SeedReceivedSeqs(unsigned long long h, char* document) {
  const int n =
      seedSeqMap(h, document, "SeedReceivedSeqs", &client::ReceiveDedup::SeedReceivedSeqs);
  if (n < 0) return -1;
  if (ClientRef f = lookupClient(h); f.log) {
    f.log->info("mobile: SeedReceivedSeqs applied", {log::integer("senders", n)});
  }
  return 0;
}

extern "C" char* Kandro_ExportReceivedSeqs(unsigned long long h) {
  ClientRef f = lookupClient(h);
  return newCString(f.c ? encodeSeqMap(f.c->dedup().ExportReceivedSeqs()) : "{}");
}

extern "C" int Kandro_SeedReceivedCmdSeq(unsigned long long h, unsigned long long seq) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("SeedReceivedCmdSeq", h);
    return -1;
  }
  if (seq != 0) f.c->dedup().SeedReceivedCmdSeq(seq);
  return 0;
}

extern "C" unsigned long long Kandro_ExportReceivedCmdSeq(unsigned long long h) {
  ClientRef f = lookupClient(h);
  return f.c ? f.c->dedup().ExportReceivedCmdSeq() : 0;
}

extern "C" int Kandro_SeedReceivedFileSeq(unsigned long long h, unsigned long long seq) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("SeedReceivedFileSeq", h);
    return -1;
  }
  if (seq != 0) f.c->dedup().SeedReceivedFileSeq(seq);
  return 0;
}

extern "C" unsigned long long Kandro_ExportReceivedFileSeq(unsigned long long h) {
  ClientRef f = lookupClient(h);
  return f.c ? f.c->dedup().ExportReceivedFileSeq() : 0;
}

extern "C" int Kandro_SeedSeenFileNotifs(unsigned long long h, char* document) {
  return seedSeqMap(h, document, "SeedSeenFileNotifs", &client::ReceiveDedup::SeedSeenFileNotifs) <
                 0
             ? -1
             : 0;
}

extern "C" char* Kandro_ExportSeenFileNotifs(unsigned long long h) {
  ClientRef f = lookupClient(h);
  return newCString(f.c ? encodeSeqMap(f.c->dedup().ExportSeenFileNotifs()) : "{}");
}

extern "C" int Kandro_SeedResyncCursors(unsigned long long h, char* document) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("SeedResyncCursors", h);
    return -1;
  }
  const std::string doc = arg(document);
  auto cursors = doc.empty()
                     ? Result<client::ResyncCursors>(errors::make("unexpected end of JSON input"))
                     : frame::decodeJson<client::ResyncCursors>(doc);
  if (!cursors.ok()) {
    f.log->error("mobile: SeedResyncCursors: bad JSON",
                 {log::str("err", cursors.error().message())});
    return -1;
  }
  f.c->resync().SeedResyncCursors(*cursors);
  return 0;
}

extern "C" char* Kandro_ExportResyncCursors(unsigned long long h) {
  ClientRef f = lookupClient(h);
  if (!f.c) return newCString("{}");
  auto text = frame::encodeJson(f.c->resync().currentResyncCursors());
  return newCString(text.ok() ? *text : std::string("{}"));
}
