// A key manager for report tests whose sealing is only a marker: the body
// travels unchanged with the header's "e2e" set, or, when `plain`, with "e2e"
// left empty, as for a peer whose messages go in the clear.
#pragma once

#include "sdk/client/keys/key_manager.h"

namespace kandro::client::testsupport {

class MarkerKeys : public KeyManager {
 public:
  explicit MarkerKeys(bool plain = false) : plain_(plain) {}
  void start() override {}
  Result<Sealed> e2eeSeal(frame::MessageHeader& h, std::span<const uint8_t> body) override {
    if (!plain_) h.E2E = "test-seal";
    return Sealed{{body.begin(), body.end()}, false};
  }
  Result<bool> holdGroupSend(const frame::MessageHeader&, std::span<const uint8_t>) override {
    return false;
  }
  Result<std::vector<uint8_t>> sealGroupMessage(frame::MessageHeader&,
                                                std::span<const uint8_t> b) override {
    return std::vector<uint8_t>(b.begin(), b.end());
  }
  bool e2eeIncoming(frame::Frame&) override { return false; }

 private:
  bool plain_;
};

}  // namespace kandro::client::testsupport
