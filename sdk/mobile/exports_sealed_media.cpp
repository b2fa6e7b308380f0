// Sealed media exports: downloading and opening a sealed item from its block,
// forwarding a stored item without a new upload, and the document of every
// sealed media message the client sends. The block's key is never logged.
#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/frame/json_record_impl.h"
#include "sdk/client/client.h"
#include "sdk/client/files/sealed_forward.h"
#include "sdk/client/files/sealed_media_record.h"
#include "sdk/mobile/event_documents.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"
#include "sdk/mobile/trampolines.h"

using namespace kandro;
using namespace kandro::mobile;

namespace {

namespace log = kandro::logger;

struct SealedBlock {
  client::SealedMedia media;
  std::vector<uint8_t> key;
};

// The block of `text` when it is valid: it decodes, names a file and carries
// a 32-byte key. Otherwise logs "mobile: not a sealed media block".
std::optional<SealedBlock> sealedMediaArg(logger::Logger& lg, const char* text) {
  auto media = frame::decodeJson<client::SealedMedia>(arg(text));
  if (media.ok() && !media->FileID.empty()) {
    auto key = client::decodeFileKey(media->Key);
    if (key.ok() && key->size() == client::kFileKeySize) {
      return SealedBlock{std::move(*media), std::move(*key)};
    }
  }
  std::vector<log::Field> fields;
  if (!media.ok()) fields.push_back(log::str("err", media.error().message()));
  lg.error("mobile: not a sealed media block", fields);
  return std::nullopt;
}

// {"peer", "message_id", "body"} in this order, compact; nothing when the
// body is not JSON.
std::optional<std::string> sealedMediaSentDocument(const std::string& peer, const std::string& id,
                                                   const std::string& body) {
  auto parsed = kandro::json::parseOrdered(body, kEmbeddedBodyLimits);
  if (!parsed) return std::nullopt;
  nlohmann::ordered_json doc;
  doc["peer"] = peer;
  doc["message_id"] = id;
  doc["body"] = std::move(*parsed);
  return doc.dump();
}

}  // namespace

extern "C" int Kandro_DownloadSealedMedia(unsigned long long h, char* blockJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  auto block = sealedMediaArg(*f.log, blockJSON);
  if (!block) return -1;
  const std::string id = block->media.FileID;
  Status st = f.c->files().DownloadSealedMedia(id, block->media.Type, std::move(block->key),
                                               block->media.Name);
  if (!st.ok()) {
    f.log->error("mobile: DownloadSealedMedia failed",
                 {log::str("file_id", id), log::str("err", st.message())});
    return -1;
  }
  return 0;
}

extern "C" char* Kandro_ForwardMedia(unsigned long long h, char* to, char* forwardJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto fwd = frame::decodeJson<client::MediaForward>(arg(forwardJSON));
  if (!fwd.ok()) return nullptr;
  auto id = f.c->ForwardMedia(arg(to), *fwd);
  if (!id.ok()) {
    if (errors::is(id.error(), client::ErrUploadAgain)) return newCString("");
    f.log->error("mobile: ForwardMedia failed",
                 {log::str("file_id", fwd->Media.FileID), log::str("err", id.error().message())});
    return nullptr;
  }
  return newCString(*id);
}

extern "C" void Kandro_SetOnSealedMediaSent(unsigned long long h, KandroOnSealedMediaSent fn,
                                            void* ctx) {
  ClientRef f = lookupClient(h);
  if (!f.c) return;
  if (!fn) {
    f.c->hooks().onSealedMediaSent.set(nullptr);
    return;
  }
  f.c->hooks().onSealedMediaSent.set(
      [fn, ctx](const std::string& peer, const std::string& id, const std::string& body) {
        auto doc = sealedMediaSentDocument(peer, id, body);
        if (!doc) return;
        CString s(*doc);
        bridge_on_sealed_media_sent(fn, s.get(), ctx);
      });
}
