// What the encryption adapters hand the app: the reason of a failed send,
// chosen from its error (wrapped or not), and the verification document.
#include "sdk/mobile/events_e2ee.h"

#include <gtest/gtest.h>

#include <array>

#include "sdk/client/keys/key_manager.h"
#include "sdk/client/sendpath/message_delivery.h"

namespace kandro::mobile {
namespace {

TEST(E2EEAdapters, SendFailureReasons) {
  struct Case {
    const char* name;
    Error err;
    const char* want;
  };
  const std::array<Case, 8> cases{{
      {"peer's keys gone", client::ErrPeerKeysGone, "peer_gone"},
      {"no account key", client::ErrNoAccountKey, "not_ready"},
      {"held too long", client::ErrUndecided, "undecided"},
      {"suspended account", client::ErrAccountSuspended, "suspended"},
      {"blocked account", client::ErrBlocked, "blocked"},
      {"wrapped error keeps its reason", errors::wrap(client::ErrPeerKeysGone, "send"),
       "peer_gone"},
      {"same text but not the named error", errors::make("account suspended"), "failed"},
      {"too many held", client::ErrTooManyHeldForKeys, "failed"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(sendFailureReason(c.err), c.want);
  }
}

TEST(E2EEAdapters, VerifyDocument) {
  EXPECT_EQ(verifyEventDocument("bob", "cnVu", "incoming", {}),
            R"({"peer":"bob","id":"cnVu","event":"incoming"})");
  EXPECT_EQ(
      verifyEventDocument("bob", "cnVu", "pieces", {{1, 0}, {12, 1}}),
      R"({"peer":"bob","id":"cnVu","event":"pieces","pieces":[{"k":1,"c":0},{"k":12,"c":1}]})");
  // A peer id that is not UTF-8 cannot be written: nothing is raised.
  EXPECT_FALSE(verifyEventDocument("b\xff", "cnVu", "verified", {}).has_value());
}

}  // namespace
}  // namespace kandro::mobile
