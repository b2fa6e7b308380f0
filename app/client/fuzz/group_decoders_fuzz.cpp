// libFuzzer target over the readers of group notices from the SDK's group
// callback: the notice with its operation reply, the reply alone, the event
// body, the opened card, and the bodies that group messages carry (media
// records and files, edits and deletions, channel posts with their polls).
// None may crash, hang or read out of bounds, at any nesting (the seeds
// include notices nested far past the reader's depth); a reply that decodes
// must encode to a text that decodes again, a notice body's kept text must
// itself be JSON within the callback limits, and a media record or poll that
// decodes must come back the same from what the app writes of it.
//
// Build: configure with CMAKE_CXX_COMPILER=clang++-14 -DKANDRO_FUZZ=ON and run
// build/app/client/group_decoders_fuzz -max_total_time=60 app/client/fuzz/group_corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/client/callback_payloads.h"
#include "app/client/group_payloads.h"
#include "app/store/media_payload.h"
#include "app/store/post_records.h"
#include "internal/json/json_reader.h"

namespace {

void checkMedia(const kandro::store::MediaPayload& media) {
  auto again = kandro::store::decodeMediaPayload(media.toJson());
  if (!again.ok() || !(*again == media)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kandro::app;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto notice = decodeGroupNotice(text); notice.ok()) {
    if (notice->body && !kandro::json::accept(*notice->body, kCallbackDocumentLimits)) {
      std::abort();
    }
    if (notice->result && !decodeGroupOpPayload(encodeGroupOpPayload(*notice->result)).ok()) {
      std::abort();
    }
  }
  if (auto reply = decodeGroupOpPayload(text); reply.ok()) {
    if (!decodeGroupOpPayload(encodeGroupOpPayload(*reply)).ok()) std::abort();
  }
  if (auto body = decodeGroupEventBody(text); body.ok()) {
    if (!decodeGroupEventBody(encodeGroupEventBody(*body)).ok()) std::abort();
  }
  (void)decodeGroupCardView(text);
  if (auto body = decodeMessageEventBody(text); body.ok()) {
    if (body->media) checkMedia(*body->media);
    if (body->edit && body->edit->media) {
      for (const auto& m : *body->edit->media) checkMedia(m);
    }
  }
  if (auto post = kandro::store::decodePostEnvelope(text)) {
    for (const auto& m : post->media.value_or(std::vector<kandro::store::MediaPayload>{})) {
      checkMedia(m);
    }
    if (post->poll &&
        kandro::store::decodePoll(kandro::store::pollJson(*post->poll)) != post->poll) {
      std::abort();
    }
  }
  return 0;
}
