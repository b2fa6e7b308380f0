// A sealed upload under a key that sealed a file before seals those bytes or
// nothing: the file is hashed, piece by piece, when the key is chosen, and
// the pass that seals it checks each piece before sealing it. A piece that
// changed in between ends the upload before it is sealed, so that the key
// never seals other bytes and the service never stores (nor the peer hears
// of) a file that does not open with the key it was sent under. Every sealed
// upload reports the digest of what it sealed.
#include <gtest/gtest.h>

#include <array>
#include <future>

#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/files/file_test_support.h"
#include "sdk/client/files/held_transport_for_test.h"
#include "sdk/client/files/plain_digests.h"

namespace kandro::client {
namespace {

using namespace filetest;
using std::chrono::seconds;
using testsupport::HeldTransport;

constexpr const char* kSealedID = "5f0c9a3e-2b7d-4e61-8a1f-3c9d0e7b6a21";

TEST(SealedUploadContent, AKeyUsedBeforeSealsOnlyTheBytesItWasChosenFor) {
  struct Case {
    const char* name;
    bool keyUsedBefore;  // the upload is told the digest of what the key sealed
    bool changed;        // the file holds other bytes by the time it is sealed
    std::string error;   // "" for a stored upload
  };
  const std::array<Case, 3> cases{{
      {"the same bytes under the used key", true, false, ""},
      {"other bytes under the used key", true, true,
       "failed to read file: the file changed while it was sent"},
      {"other bytes under a fresh key", false, true, ""},
  }};
  const auto first = randomBytes(3 * 65536 + 100, 1);
  auto second = first;  // its last piece changed
  second.back() ^= 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldTransport* t = nullptr;
    auto client =
        testsupport::startedClientOnHeldTransport(t, std::make_shared<logger::SilentLogger>());
    ASSERT_TRUE(client);
    TempDir dir;
    const std::string path = dir.path + "/contract.pdf";
    // The key was chosen for the first bytes; the file then changed.
    writeFile(path, first);
    auto chosenFor = plainDigests(path);
    ASSERT_TRUE(chosenFor.ok());
    EXPECT_EQ(chosenFor->whole, sha256Hex(first));
    EXPECT_EQ(chosenFor->pieces.size(), 4u);
    if (c.changed) writeFile(path, second);
    const auto& sealedNow = c.changed ? second : first;

    std::string sealed;
    std::shared_ptr<const PlainDigests> sealsAgain;
    if (c.keyUsedBefore) sealsAgain = std::make_shared<const PlainDigests>(*chosenFor);
    auto sent = std::async(std::launch::async, [&] {
      return client->files().sendFileSealed(
          "bob", path, kSealedID, "file", std::vector<uint8_t>(32, 9),
          static_cast<int64_t>(first.size()), sealsAgain, &sealed);
    });
    ASSERT_TRUE(t->waitFor([](const auto& s) { return s.type == frame::FrameFileUploadMetadata; }));
    const std::string id = std::string("{\"file_id\":\"") + kSealedID + "\"";
    t->deliver(frame::FrameFileUploadMetadata, id + ",\"status\":\"ready\"}");
    if (c.error.empty()) {
      ASSERT_TRUE(t->waitFor([](const auto& s) { return s.type == frame::FrameFileUploadEnd; }));
      t->deliver(frame::FrameFileAck, id + ",\"acked_up_to\":3,\"status\":\"ok\",\"final\":true}");
    }
    ASSERT_EQ(sent.wait_for(seconds(30)), std::future_status::ready);
    Result<int64_t> outcome = sent.get();
    EXPECT_EQ(outcome.ok() ? std::string() : outcome.error().message(), c.error);
    // The digest is of what was sealed, read in the pass that sealed it; the
    // changed file was not sealed whole.
    EXPECT_EQ(sealed, c.error.empty() ? sha256Hex(sealedNow) : "");
    if (!c.error.empty()) {
      // Refused before the end frame; the service hears the upload is off.
      ASSERT_TRUE(t->waitFor([](const auto& s) { return s.type == frame::FrameFileCancel; }));
      for (const auto& s : t->sent()) EXPECT_NE(s.type, frame::FrameFileUploadEnd);
    }
    (void)client->Close();
  }
}

}  // namespace
}  // namespace kandro::client
