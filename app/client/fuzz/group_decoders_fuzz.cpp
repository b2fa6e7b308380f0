// libFuzzer target over the readers of group notices from the SDK's group
// callback: the notice with its operation reply, the reply alone, the event
// body and the opened card. None may crash, hang or read out of bounds; a
// reply that decodes must encode to a text that decodes again, and a notice
// body's kept text must itself be JSON.
//
// Build: configure with CMAKE_CXX_COMPILER=clang++-14 -DKANDRO_FUZZ=ON and run
// build/app/client/group_decoders_fuzz -max_total_time=60 app/client/fuzz/group_corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/client/group_payloads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kandro::app;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto notice = decodeGroupNotice(text); notice.ok()) {
    if (notice->body && !nlohmann::json::accept(*notice->body)) std::abort();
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
  return 0;
}
