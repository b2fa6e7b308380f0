// The sealed media exports against the loopback service, on a client without
// end-to-end encryption (so every chat is plain): which blocks are refused,
// which forwards need a new upload, and the sent document of a plain forward.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>

#include "pkg/e2ee/bytes.h"
#include "sdk/mobile/connected_fixture_for_test.h"

namespace kandro::mobile {
namespace {

using namespace testsupport;
using SealedMediaExports = ConnectedClient;
using json = nlohmann::json;

constexpr const char* kFileID = "0b8e7c9e-5d1f-4a55-9b61-2f1f3c0d9a10";

std::string keyOf(size_t n) { return e2ee::base64UrlEncode(std::vector<uint8_t>(n, 9)); }

json block(const std::string& key) {
  json b = {{"file_id", kFileID}, {"type", "photo"}, {"size", 10}};
  if (!key.empty()) b["key"] = key;
  return b;
}

struct SentDocs {
  static void onSent(char* doc, void* ctx) {
    auto* self = static_cast<SentDocs*>(ctx);
    std::lock_guard lk(self->mu);
    self->docs.push_back(doc);
    self->cv.notify_all();
  }
  std::string waitFirst() {
    std::unique_lock lk(mu);
    cv.wait_for(lk, std::chrono::seconds(20), [&] { return !docs.empty(); });
    return docs.empty() ? "" : docs[0];
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> docs;
};

TEST_F(SealedMediaExports, DownloadRefusesInvalidBlocks) {
  std::string padded = keyOf(32);
  for (char& c : padded) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  padded += "=";
  json noID = block(keyOf(32));
  noID.erase("file_id");
  struct Case {
    const char* name;
    std::string doc;
  };
  const Case cases[] = {
      {"31-byte key", block(keyOf(31)).dump()},
      {"33-byte key", block(keyOf(33)).dump()},
      {"no key", block("").dump()},
      {"padded standard base64 key", block(padded).dump()},
      {"no file id", noID.dump()},
      {"not JSON", "{"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    EXPECT_EQ(Kandro_DownloadSealedMedia(h, text(c.doc)), -1);
    EXPECT_EQ(log.containing("mobile: not a sealed media block").size(), 1u);
  }
  EXPECT_EQ(Kandro_DownloadSealedMedia(h + 1000, text(block(keyOf(32)).dump())), -1);
}

TEST_F(SealedMediaExports, ForwardsTheStoredCopyOnlyWhereItServes) {
  json expired = block(keyOf(32));
  expired["expires_at"] = 1;
  json plain = block("");
  json notStored = block(keyOf(32));
  notStored["file_id"] = "photo-1";
  struct Case {
    const char* name;
    std::string to;
    std::string doc;  // the forward document
    std::string want;
    size_t failLines = 0;  // "mobile: ForwardMedia failed"
  };
  const Case cases[] = {
      {"sealed item already expired", "bob", json{{"media", expired}}.dump(), ""},
      {"sealed item into a plain chat", "bob", json{{"media", block(keyOf(32))}}.dump(), ""},
      {"plain photo to a channel", "bob", json{{"media", plain}, {"to_channel", true}}.dump(), ""},
      {"plain photo into another group", "g-b", json{{"media", plain}, {"from", "g-a"}}.dump(), ""},
      {"file id that is not a UUID", "bob", json{{"media", notStored}}.dump(), "<NULL>", 1},
      {"document that does not decode", "bob", "[1]", "<NULL>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    EXPECT_EQ(take(Kandro_ForwardMedia(h, text(c.to), text(c.doc))), c.want);
    EXPECT_EQ(log.containing("mobile: ForwardMedia failed").size(), c.failLines);
  }
  EXPECT_EQ(take(Kandro_ForwardMedia(h + 1000, text("bob"), text(json{{"media", plain}}.dump()))),
            "<NULL>");
}

TEST_F(SealedMediaExports, APlainForwardWithinItsGroupIsSentAndReported) {
  SentDocs sent;
  Kandro_SetOnSealedMediaSent(h, &SentDocs::onSent, &sent);
  const std::string doc = json{{"media", block("")}, {"from", "g-a"}}.dump();
  const std::string id = take(Kandro_ForwardMedia(h, text("g-a"), text(doc)));
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(sent.waitFirst(), R"({"peer":"g-a","message_id":")" + id +
                                  R"(","body":{"media":{"file_id":")" + kFileID +
                                  R"(","type":"photo","size":10}}})");
  Kandro_SetOnSealedMediaSent(h + 1000, &SentDocs::onSent, &sent);  // unknown: nothing
}

}  // namespace
}  // namespace kandro::mobile
