// Sealed media between real clients on the loopback service over TLS
// WebSockets: alice sends bob a photo sealed under a fresh key, bob opens it
// byte-exact, alice forwards it without a new upload, and a cut stream opens
// to nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/file_stream.h"
#include "pkg/frame/json_record_impl.h"
#include "sdk/client/core/capture_logger_for_test.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/files/file_test_support.h"
#include "sdk/client/files/sealed_forward.h"
#include "sdk/client/keys/keys_client_fixture_for_test.h"
#include "sdk/client/keys/keys_store.h"
#include "testing/service/file_routes.h"

namespace kandro::client {
namespace {

using namespace filetest;
using json = nlohmann::json;

constexpr size_t kPhotoSize = size_t{3} << 20;

struct Sent {
  std::string target, id, body;
};

struct Peer {
  std::shared_ptr<Client> client;
  std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
  std::shared_ptr<testsupport::CaptureLogger> log = std::make_shared<testsupport::CaptureLogger>();
  TempDir downloads;
  Collector<std::string> states;
  Collector<std::pair<std::string, std::string>> peerKeys;
  Collector<json> media;  // bodies of media messages heard
  Collector<frame::ReceivedFile> received;
  Collector<std::string> opErrors;
  Collector<Sent> sent;

  void listen(Client& c) {
    c.keys().OnE2EEState([this](const std::string& s) { states.add(s); });
    c.keys().OnPeerKeys([this](const std::string& u, const std::string& e) {
      peerKeys.add({u, e});
    });
    c.dispatch().AddOnMessage([this](const ParsedMessage& m) {
      if (m.Header.Kind == "media") media.add(json::parse(m.Body.text(), nullptr, false));
    });
    c.files().OnFileReceived([this](const frame::ReceivedFile& f) { received.add(f); });
    c.hooks().onOperationError.set([this](frame::FrameType t, const std::string& text) {
      opErrors.add(std::to_string(t) + " " + text);
    });
    c.hooks().onSealedMediaSent.set(
        [this](const std::string& target, const std::string& id, const std::string& body) {
          sent.add({target, id, body});
        });
  }
  bool knows(const std::string& user) {
    return peerKeys.waitFor([&](const auto& v) {
      return std::any_of(v.begin(), v.end(), [&](const auto& p) { return p.first == user; });
    });
  }
};

// Whether the two byte strings share a 4 KiB window. Any 4 KiB window of `a`
// holds one of its 2 KiB blocks aligned on 2 KiB whole, so it is enough to
// look for those: a rolling hash over `b` finds each place a block's hash
// comes up, and the bytes there are compared. Near-linear, so that a
// sanitizer build on a busy machine runs it in seconds.
bool shareA4KiBWindow(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  constexpr size_t kW = 4096;
  constexpr size_t kBlock = kW / 2;
  if (a.size() < kW || b.size() < kW) return false;
  constexpr uint64_t kBase = 1'000'003;
  uint64_t top = 1;
  for (size_t i = 1; i < kBlock; ++i) top *= kBase;
  auto hashOf = [&](const uint8_t* p) {
    uint64_t h = 0;
    for (size_t i = 0; i < kBlock; ++i) h = h * kBase + p[i];
    return h;
  };
  std::unordered_multimap<uint64_t, size_t> blocks;
  for (size_t at = 0; at + kBlock <= a.size(); at += kBlock) blocks.emplace(hashOf(&a[at]), at);
  // A shared window holds an aligned block of `a` whole; the window is then
  // checked around it.
  auto windowAround = [&](size_t inA, size_t inB) {
    const size_t back = std::min({inA, inB, kW - kBlock});
    for (size_t shift = 0; shift <= back; ++shift) {
      const size_t fromA = inA - shift, fromB = inB - shift;
      if (fromA + kW <= a.size() && fromB + kW <= b.size() &&
          std::equal(a.begin() + fromA, a.begin() + fromA + kW, b.begin() + fromB)) {
        return true;
      }
    }
    return false;
  };
  uint64_t h = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i >= kBlock) h -= top * b[i - kBlock];
    h = h * kBase + b[i];
    if (i + 1 < kBlock) continue;
    const size_t at = i + 1 - kBlock;
    auto [it, last] = blocks.equal_range(h);
    for (; it != last; ++it) {
      if (std::equal(a.begin() + it->second, a.begin() + it->second + kBlock, b.begin() + at) &&
          windowAround(it->second, at)) {
        return true;
      }
    }
  }
  return false;
}

// The check above finds a shared window wherever it sits, and nothing
// shorter.
TEST(ShareA4KiBWindow, FindsAWindowAtAnyPlaceAndNothingShorter) {
  const auto a = randomBytes(100'000, 1);
  for (size_t from : {size_t{0}, size_t{1}, size_t{2047}, size_t{2048}, size_t{50'001}}) {
    for (size_t length : {size_t{4095}, size_t{4096}}) {
      SCOPED_TRACE(::testing::Message() << from << " " << length);
      auto b = randomBytes(20'000, 2);
      b.insert(b.begin() + 777, a.begin() + static_cast<std::ptrdiff_t>(from),
               a.begin() + static_cast<std::ptrdiff_t>(from + length));
      EXPECT_EQ(shareA4KiBWindow(a, b), length == 4096);
    }
  }
}

class SealedMediaIntegration : public ::testing::Test {
 protected:
  SealedMediaIntegration() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    o.features = {"e2ee"};
    service = std::make_unique<testing::TestService>(o);
  }
  ~SealedMediaIntegration() override {
    for (Peer* p : {&alice, &bob, &carol}) {
      if (p->client) (void)p->client->Close();
    }
  }

  // Connects `p` with its key store and waits until it is ready (for the
  // n-th time).
  void connect(Peer& p, const std::string& token, const std::string& user, long n = 1) {
    p.client =
        keystest::connectKeysClient(*service, concurrency::Clock::system(), token, user,
                                    "session-" + user, p.store, [&p](Client& c) { p.listen(c); },
                                    false, {WithDownloadDir(p.downloads.path), WithLogger(p.log)});
    ASSERT_TRUE(p.client);
    ASSERT_TRUE(p.states.waitFor(
        [n](const auto& v) { return std::count(v.begin(), v.end(), "ready") >= n; }));
  }

  void SetUp() override {
    connect(alice, "tok-a", "alice");
    connect(bob, "tok-b", "bob");
    alice.client->keys().RefreshPeerKeys({"bob"});
    bob.client->keys().RefreshPeerKeys({"alice"});
    ASSERT_TRUE(alice.knows("bob"));
    ASSERT_TRUE(bob.knows("alice"));
  }

  testing::FileRoutes& files() { return service->core().files(); }

  // alice sends `bytes` to bob as the photo `name`; returns the media record
  // bob heard.
  json sendPhoto(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = src.path + "/" + name;
    writeFile(path, bytes);
    frame::MessageMediaEvent m;
    m.Type = "photo";
    auto [id, st] = alice.client->files().SendMedia("bob", path, m);
    EXPECT_TRUE(st.ok()) << st.message();
    EXPECT_TRUE(bob.media.waitCount(1));
    auto heard = bob.media.items();
    return heard.empty() ? json() : heard.back()["media"];
  }

  // bob downloads the sealed item of `block` and waits for the n-th file.
  frame::ReceivedFile download(const json& block, size_t n, const std::string& name = "") {
    auto key = e2ee::base64UrlDecode(block["key"].get<std::string>());
    EXPECT_TRUE(key.ok());
    Status s = bob.client->files().DownloadSealedMedia(
        block["file_id"], block["type"], *key,
        name.empty() ? block["name"].get<std::string>() : name);
    EXPECT_TRUE(s.ok()) << s.message();
    EXPECT_TRUE(bob.received.waitCount(n));
    auto got = bob.received.items();
    return got.size() >= n ? got[n - 1] : frame::ReceivedFile{};
  }

  std::unique_ptr<testing::TestService> service;
  TempDir src;
  Peer alice, bob, carol;
};

TEST_F(SealedMediaIntegration, APhotoTravelsSealedAndOpensByteExact) {
  const auto photo = randomBytes(kPhotoSize, 11);
  const json block = sendPhoto("photo.jpg", photo);
  const std::string id = block["file_id"];

  // The message carries the key and the plain size, and no store.
  EXPECT_EQ(block["type"], "photo");
  EXPECT_EQ(block["size"], kPhotoSize);
  EXPECT_EQ(block["name"], "photo.jpg");
  EXPECT_EQ(block["mime"], "image/jpeg");
  EXPECT_EQ(block["key"].get<std::string>().size(), 43u);
  EXPECT_FALSE(block.contains("store"));
  EXPECT_GT(block["expires_at"].get<int64_t>(), 0);
  ASSERT_TRUE(alice.sent.waitCount(1));
  EXPECT_EQ(alice.sent.items()[0].id, id);
  EXPECT_EQ(json::parse(alice.sent.items()[0].body)["media"], block);

  // The service holds only the sealed stream.
  const auto stored = files().storedBytes(id);
  EXPECT_EQ(stored.size(), kPhotoSize + 16 * ((kPhotoSize + 65535) / 65536));
  EXPECT_FALSE(shareA4KiBWindow(photo, stored));

  // Each opening lands under a fresh name; the sealed stream never stays.
  const char* names[] = {"photo.jpg", "photo 2.jpg", "photo 3.jpg"};
  for (size_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    auto f = download(block, n);
    EXPECT_EQ(f.LocalPath, bob.downloads.path + "/" + names[n - 1]);
    EXPECT_EQ(f.Size, static_cast<int64_t>(kPhotoSize));
    EXPECT_EQ(readFile(f.LocalPath), photo);
  }
  EXPECT_EQ(listDir(bob.downloads.path),
            (std::vector<std::string>{"photo 2.jpg", "photo 3.jpg", "photo.jpg"}));

  // The file key never reaches a log line of either side.
  const std::string key = block["key"];
  for (Peer* p : {&alice, &bob}) {
    for (const auto& line : p->log->lines()) {
      EXPECT_EQ(line.message.find(key), std::string::npos) << line.message;
      for (const auto& f : line.fields) {
        EXPECT_EQ(f.value.find(key), std::string::npos) << line.message << " " << f.key;
      }
    }
  }
}

TEST_F(SealedMediaIntegration, AForwardReusesTheStoredCopy) {
  connect(carol, "tok-c", "carol");
  alice.client->keys().RefreshPeerKeys({"carol"});
  ASSERT_TRUE(alice.knows("carol"));
  const json block = sendPhoto("photo.jpg", randomBytes(200'000, 12));
  const std::string id = block["file_id"];
  const size_t chunks = files().uploadChunks(id).size();
  // Each report runs on a thread of its own: the photo's comes first only
  // once it has been heard.
  ASSERT_TRUE(alice.sent.waitCount(1));

  MediaForward f;
  f.Media = frame::decodeJson<SealedMedia>(block.dump()).value();
  auto fwd = alice.client->ForwardMedia("carol", f);
  ASSERT_TRUE(fwd.ok()) << fwd.error().message();
  EXPECT_NE(*fwd, id);
  ASSERT_TRUE(carol.media.waitCount(1));
  const json heard = carol.media.items()[0]["media"];
  EXPECT_EQ(heard["file_id"], id);
  EXPECT_EQ(heard["key"], block["key"]);
  ASSERT_TRUE(alice.sent.waitCount(2));
  EXPECT_EQ(alice.sent.items()[1].target, "carol");
  EXPECT_EQ(alice.sent.items()[1].id, *fwd);
  EXPECT_EQ(files().uploadChunks(id).size(), chunks);  // nothing uploaded again

  // dave never published keys: his chat is plain and the sealed copy cannot
  // serve it.
  auto plain = alice.client->ForwardMedia("dave", f);
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error().message(), "forward: upload the file again");
}

TEST_F(SealedMediaIntegration, ACutStreamOpensToNothing) {
  // The service keeps the sealed stream without its final chunk, and
  // announces and serves it as if it were whole.
  files().cutStoredFilesAt(static_cast<int64_t>(e2ee::kSealedFileChunkSize));
  const json block = sendPhoto("photo.jpg", randomBytes(200'000, 13));
  auto key = e2ee::base64UrlDecode(block["key"].get<std::string>());
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(
      bob.client->files().DownloadSealedMedia(block["file_id"], "photo", *key, "photo.jpg").ok());
  ASSERT_TRUE(bob.opErrors.waitCount(1));
  EXPECT_EQ(bob.opErrors.items()[0],
            "249 the file \"photo.jpg\" could not be decrypted: e2ee: the file does not open");
  EXPECT_TRUE(listDir(bob.downloads.path).empty());
  EXPECT_TRUE(bob.received.items().empty());
}

// A peer whose keys this device holds never gets a clear upload because the
// server stopped offering encryption.
TEST_F(SealedMediaIntegration, ServerThatStopsOfferingEncryptionGetsNoClearUpload) {
  service->core().controls().withholdFeature("e2ee");
  (void)alice.client->Close();
  connect(alice, "tok-a", "alice", 2);
  ASSERT_FALSE(alice.client->session().server().e2ee());
  const std::string path = src.path + "/report.pdf";
  writeFile(path, randomBytes(5000, 15));
  const std::string id = newMessageID();
  Status s = alice.client->files().SendFileWithID("bob", path, id);
  EXPECT_TRUE(errors::is(s, ErrServerWithoutE2EE)) << s.message();
  EXPECT_TRUE(files().uploadChunks(id).empty());
  EXPECT_TRUE(files().storedBytes(id).empty());
}

TEST_F(SealedMediaIntegration, APeersNameStaysInsideTheDownloadFolder) {
  const auto bytes = randomBytes(1000, 14);
  const json block = sendPhoto("photo.jpg", bytes);
  auto f = download(block, 1, "../../x");
  EXPECT_EQ(f.LocalPath, bob.downloads.path + "/x");
  EXPECT_EQ(readFile(f.LocalPath), bytes);
}

}  // namespace
}  // namespace kandro::client
