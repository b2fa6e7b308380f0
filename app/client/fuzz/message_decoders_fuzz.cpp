// libFuzzer target over the app's readers of the SDK's message documents and
// of the texts that messages carry: the message and message-event documents
// (with their media records), the deleted-message, cleared-chat, search and
// password documents, and the store's readers of a message text (quotes,
// forwards, action cards, replies, reports) and of the records kept beside it
// (formatting, media lists, polls, list columns). None may crash, hang or read
// out of bounds, at any nesting (the seeds include documents nested far past
// the reader's depth); a media record that decodes must come back the same
// from what the app writes of it, and a text that is not of a structured kind
// must stay the text it was.
//
// Build: configure with CMAKE_CXX_COMPILER=clang++-14 -DKANDRO_FUZZ=ON and run
// build/app/client/message_decoders_fuzz -max_total_time=60 app/client/fuzz/message_corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/client/callback_payloads.h"
#include "app/store/forwarded_message_payload.h"
#include "app/store/media_payload.h"
#include "app/store/post_records.h"
#include "app/store/quoted_message_payload.h"
#include "app/store/structured_message_text.h"
#include "app/store/text_entity_json.h"
#include "app/store/value.h"

namespace {

void checkMedia(const kandro::store::MediaPayload& media) {
  auto again = kandro::store::decodeMediaPayload(media.toJson());
  if (!again.ok() || !(*again == media)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kandro::app;
  namespace store = kandro::store;
  const std::string_view view(reinterpret_cast<const char*>(data), size);
  const std::string text(view);

  (void)decodePayload(view);
  if (auto event = decodeMessageEventPayload(view); event.ok()) {
    if (event->body.media) checkMedia(*event->body.media);
    if (event->body.edit && event->body.edit->media) {
      for (const auto& m : *event->body.edit->media) checkMedia(m);
    }
  }
  (void)decodeMessageDeletedPayload(view);
  (void)decodeChatClearedPayload(view);
  (void)decodePasswordChangedPayload(view);
  (void)decodeUserSearchResultPayload(view);

  if (auto quoted = store::QuotedMessagePayload::parse(text); !quoted.items) {
    if (quoted.text != text) std::abort();
  }
  if (auto forwarded = store::ForwardedMessagePayload::unwrap(text); !forwarded.forward) {
    if (forwarded.text != text) std::abort();
  }
  (void)store::actionCardText(text);
  (void)store::actionReplyText(text);
  (void)store::reportCardText(text);
  (void)store::ActionCard::decode(text);
  // A list that reads writes back to a text that reads as the same list.
  if (auto entities = store::decodeTextEntities(view); entities && !entities->empty()) {
    if (store::decodeTextEntities(store::encodeTextEntities(*entities)) != entities) std::abort();
  }
  if (auto list = store::decodeMediaList(view); list.ok()) {
    for (const auto& m : *list) checkMedia(m);
  }
  if (auto media = store::decodeMediaPayloadText(view); media.ok()) checkMedia(*media);
  (void)store::storedPoll(text);
  (void)store::ValueCodec<std::vector<std::string>>::decode(store::Value(text));
  return 0;
}
