// A peer's side of an encrypted call for the call-encryption tests: its call
// key, the packet that carries it and its cipher for sealing units.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/e2ee/call_cipher.h"
#include "pkg/e2ee/call_key_packet.h"
#include "pkg/e2ee/crypto_util.h"
#include "sdk/client/calls/call_crypto.h"

namespace kandro::client {

struct PeerCallKey {
  PeerCallKey(const std::string& callID, uint32_t stream) : key(e2ee::kCallKeySize) {
    EXPECT_TRUE(e2ee::randomBytes(key.span()).ok());
    packet.Call = callID;
    packet.Stream = stream;
  }
  // The unit as the peer sends it (sealed, with its arrival time).
  MediaUnit unit(uint32_t seq, std::vector<uint8_t> plain, concurrency::TimePoint at,
                 bool video = false) const {
    auto cipher = e2ee::NewCallCipher(key.span(), packet.Stream);
    EXPECT_TRUE(cipher.ok());
    MediaUnit u;
    u.stream = packet.Stream;
    u.video = video;
    u.ftype = video ? e2ee::kVideoFrameType : e2ee::kAudioFrameType;
    u.seq = seq;
    u.pts = seq * 960;
    EXPECT_TRUE(cipher->Seal(u.data, video, u.ftype, u.seq, u.pts, plain).ok());
    u.at = at;
    return u;
  }
  e2ee::SecretBytes key;
  e2ee::CallKeyPacket packet;
};

}  // namespace kandro::client
