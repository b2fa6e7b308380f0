// Incoming direct messages: the routing of every end-to-end kind to the part
// that takes it (the direct ones, sealed or carrying keys, to the direct
// sealing), and the message work that leaves the locks afterwards.
#include <algorithm>
#include <string_view>

#include "pkg/e2ee/envelope.h"
#include "pkg/e2ee/errors.h"
#include "pkg/frame/json_record.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/keys/sealed_head.h"

namespace kandro::client {

namespace log = kandro::logger;

bool DeviceKeyManager::e2eeIncoming(frame::Frame& f) {
  const auto payload = f.Payload.bytes();
  const auto sep = std::find(payload.begin(), payload.end(), kRecordSeparator);
  if (sep == payload.begin() || sep == payload.end()) return false;
  const std::string_view headText = textOf({payload.begin(), sep});
  // Neither an envelope nor an end-to-end kind can be in a header without
  // this text, unless the header spells it with escapes (a key written
  // "\u0065\u0032e" decodes to the same field): ordinary messages, which
  // have neither, are not parsed here.
  if (headText.find("\"e2e") == std::string_view::npos &&
      headText.find('\\') == std::string_view::npos) {
    return false;
  }
  auto header = frame::decodeJson<frame::MessageHeader>(headText);
  if (!header.ok()) return false;
  const std::span<const uint8_t> body{sep + 1, payload.end()};
  if (header->Kind == "e2e_call") {
    if (wiring_.onCallKey) wiring_.onCallKey(*header, body);
    return true;
  }
  if (header->Kind == "e2e_epochreq") {
    // Answered on a task of its own: it may wait for the group's member list.
    if (wiring_.onEpochRequest) wiring_.onEpochRequest(*header, {body.begin(), body.end()});
    return true;
  }

  if (header->Kind == "e2e_verify") {
    verification_.incoming(*header, body);
    return true;
  }
  if (header->Kind == "e2e_bkey") {
    backup_.takeKeys(*header, body);
    return true;
  }
  if (header->Kind == "e2e_epoch") {
    epochs_.packets().takeEpoch(*header, body);
    return true;
  }

  KeysActions a;
  std::vector<uint8_t> plain;
  frame::MessageHeader opened;
  const bool consumed = sealing_.incoming(*header, body, plain, opened, a);
  run(std::move(a));
  if (consumed) return true;
  if (!header->E2E.empty()) {
    auto rebuilt = buildPayload(opened, plain);
    if (rebuilt.ok()) f.Payload = frame::PayloadBytes::own(std::move(*rebuilt));
  }
  return false;
}

void DeviceKeyManager::runMessages(KeysActions& a) {
  if (!a.askPeers.empty()) directory_.refreshPeers(a.askPeers);
  for (const auto& s : a.sends) {
    if (!wiring_.sendPlain) break;
    Status st = wiring_.sendPlain(s.target, s.kind, s.body);
    if (!st.ok() && logger_) {
      logger_->debug("e2ee: key message not sent", {log::str("kind", s.kind), log::err(st)});
    }
  }
  if (wiring_.onPending) {
    for (const auto& p : a.pending) {
      const auto sep = std::find(p.begin(), p.end(), kRecordSeparator);
      if (sep == p.begin() || sep == p.end()) continue;
      auto header = frame::decodeJson<frame::MessageHeader>(
          std::string_view(reinterpret_cast<const char*>(p.data()), sep - p.begin()));
      if (!header.ok()) continue;
      wiring_.onPending(*header, p);
    }
  }
  if (wiring_.deliver) {
    for (auto& d : a.deliver) wiring_.deliver(std::move(d));
  }
}

}  // namespace kandro::client
