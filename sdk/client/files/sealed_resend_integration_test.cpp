// Sealed files sent again after a cancel and a restart of the service: alice
// sends bob a file sealed, the transfer is cancelled (by her upload or by
// bob's download), the service stops and starts again on the same port with
// the files it kept, and alice sends the same file again under the same id,
// as the app's Resend does. Each round bob opens what he is told of, whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "internal/config/registry.h"
#include "pkg/e2ee/bytes.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/files/file_records.h"
#include "sdk/client/files/file_test_support.h"
#include "sdk/client/keys/keys_client_fixture_for_test.h"
#include "sdk/client/keys/keys_store.h"
#include "testing/service/file_routes.h"

namespace kandro::client {
namespace {

using namespace filetest;
using json = nlohmann::json;
using std::chrono::seconds;

constexpr size_t kFileSize = size_t{2} << 20;  // 32 sealed chunks

struct Peer {
  std::shared_ptr<Client> client;
  std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
  TempDir downloads;
  Collector<std::string> states;
  Collector<std::pair<std::string, std::string>> peerKeys;
  Collector<json> media;  // the media records of the media messages heard
  Collector<frame::ReceivedFile> received;
  Collector<std::string> opErrors;
  Collector<FileTransferProgressEvent> progress;
  Collector<int> connects;
  Collector<std::string> texts;

  void listen(Client& c) {
    c.keys().OnE2EEState([this](const std::string& s) { states.add(s); });
    c.keys().OnPeerKeys([this](const std::string& u, const std::string& e) {
      peerKeys.add({u, e});
    });
    c.dispatch().AddOnMessage([this](const ParsedMessage& m) {
      if (m.Header.Kind != "media") {
        texts.add(std::string(m.Body.text()));
        return;
      }
      json body = json::parse(m.Body.text(), nullptr, false);
      if (body.is_object() && body.contains("media")) media.add(body["media"]);
    });
    c.files().OnFileReceived([this](const frame::ReceivedFile& f) { received.add(f); });
    c.hooks().onOperationError.set([this](frame::FrameType t, const std::string& text) {
      opErrors.add(std::to_string(t) + " " + text);
    });
  }
};

class SealedResendIntegration : public ::testing::Test {
 protected:
  SealedResendIntegration() { start(); }
  ~SealedResendIntegration() override {
    for (Peer* p : {&alice, &bob}) {
      if (p->client) (void)p->client->Close();
    }
  }

  // The service on the port of the first start, keeping its files in one
  // folder across starts.
  void start() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = {"e2ee"};
    service = std::make_unique<testing::TestService>(
        o, testing::ServicePorts{.shareWebPort = true, .web = port});
    ASSERT_EQ(service->core().files().keepFilesIn(kept.path + "/files"), "");
    const std::string addr = service->addrFor("ws");
    port = static_cast<uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1)));
  }

  // Stops the service and starts it again; waits until both clients are
  // connected to the new one.
  void restart() {
    const size_t a = alice.connects.items().size(), b = bob.connects.items().size();
    service.reset();
    start();
    ASSERT_TRUE(alice.connects.waitCount(a + 1));
    ASSERT_TRUE(bob.connects.waitCount(b + 1));
  }

  void connect(Peer& p, const std::string& token, const std::string& user) {
    p.client = keystest::connectKeysClient(
        *service, concurrency::Clock::system(), token, user, "session-" + user, p.store,
        [&p](Client& c) { p.listen(c); }, false,
        {WithServerAddr(service->addrFor("ws")), WithDownloadDir(p.downloads.path),
         WithFileTransferProgress(
             [&p](const FileTransferProgressEvent& e) { p.progress.add(e); })});
    ASSERT_TRUE(p.client);
    p.client->hooks().onConnect.set([&p] { p.connects.add(1); });
    ASSERT_TRUE(p.states.waitFor(
        [](const auto& v) { return std::find(v.begin(), v.end(), "ready") != v.end(); }));
  }

  void SetUp() override {
    connect(alice, "tok-a", "alice");
    connect(bob, "tok-b", "bob");
    alice.client->keys().RefreshPeerKeys({"bob"});
    bob.client->keys().RefreshPeerKeys({"alice"});
    for (auto [p, other] : {std::pair{&alice, "bob"}, std::pair{&bob, "alice"}}) {
      ASSERT_TRUE(p->peerKeys.waitFor([other](const auto& v) {
        return std::any_of(v.begin(), v.end(), [&](const auto& k) { return k.first == other; });
      }));
    }
  }

  testing::FileRoutes& files() { return service->core().files(); }

  // The newest media record bob heard for `id` after the first `after` ones.
  std::optional<json> heardAfter(const std::string& id, size_t after) {
    std::optional<json> got;
    bob.media.waitFor([&](const auto& v) {
      for (size_t i = v.size(); i > after; --i) {
        if (v[i - 1].value("file_id", "") == id) {
          got = v[i - 1];
          return true;
        }
      }
      return false;
    });
    return got;
  }

  // bob downloads the item of `block` and waits for its end: the path of the
  // opened file, or the error that ended it.
  std::string open(const json& block) {
    const size_t files = bob.received.items().size(), errors = bob.opErrors.items().size();
    auto key = e2ee::base64UrlDecode(block["key"].get<std::string>());
    EXPECT_TRUE(key.ok());
    if (!key.ok()) return "no key";
    Status s = bob.client->files().DownloadSealedMedia(block["file_id"], block["type"], *key,
                                                       block["name"].get<std::string>());
    if (!s.ok()) return s.message();
    std::string out;
    const bool ended =
        bob.received.waitFor([&](const auto& v) { return v.size() > files; }, seconds(1));
    if (ended) return bob.received.items().back().LocalPath;
    if (bob.opErrors.waitFor([&](const auto& v) { return v.size() > errors; }, seconds(60)))
      return bob.opErrors.items().back();
    if (bob.received.waitFor([&](const auto& v) { return v.size() > files; }))
      return bob.received.items().back().LocalPath;
    return "the download never ended";
  }

  std::unique_ptr<testing::TestService> service;
  uint16_t port = 0;
  TempDir kept, src;
  Peer alice, bob;
};

TEST_F(SealedResendIntegration, EveryResendAfterACancelAndARestartOpensWhole) {
  for (int round = 0; round < 10; ++round) {
    const bool byReceiver = round % 2 == 1;
    SCOPED_TRACE(std::string("round ") + std::to_string(round) +
                 (byReceiver ? ", bob cancels his download" : ", alice cancels her upload"));
    const std::string path = src.path + "/report-" + std::to_string(round) + ".pdf";
    const auto bytes = randomBytes(kFileSize, static_cast<uint32_t>(100 + round));
    writeFile(path, bytes);
    const std::string id = newMessageID();
    const size_t heard = bob.media.items().size();

    if (byReceiver) {
      // The file arrives; bob starts its download and cancels it half way.
      ASSERT_TRUE(alice.client->files().SendFileWithID("bob", path, id).ok());
      auto first = heardAfter(id, heard);
      ASSERT_TRUE(first);
      files().pauseDownloadsAfter(8);
      auto key = e2ee::base64UrlDecode((*first)["key"].get<std::string>());
      ASSERT_TRUE(key.ok());
      ASSERT_TRUE(bob.client->files().DownloadSealedMedia(id, "file", *key, "report.pdf").ok());
      ASSERT_TRUE(bob.progress.waitFor([&](const auto& v) {
        return std::any_of(v.begin(), v.end(), [&](const auto& e) {
          return e.FileID == id && e.Direction == "download" && e.Done > 0;
        });
      }));
      ASSERT_TRUE(bob.client->files().CancelDownload(id).ok());
    } else {
      // alice's upload stalls half way and she cancels it.
      files().holdUploadAcksFrom(8);
      auto sent = std::async(std::launch::async,
                             [&] { return alice.client->files().SendFileWithID("bob", path, id); });
      ASSERT_TRUE(files().waitUntil([&] { return files().uploadChunks(id).size() >= 16; }));
      ASSERT_TRUE(alice.client->files().CancelUpload(id).ok());
      ASSERT_EQ(sent.wait_for(seconds(60)), std::future_status::ready);
      EXPECT_FALSE(sent.get().ok());
    }

    restart();

    // Resend: the same file under the same id.
    Status again = alice.client->files().SendFileWithID("bob", path, id);
    ASSERT_TRUE(again.ok()) << again.message();
    // A later message tells bob has had all alice sent before it; he opens
    // the file by the newest record he holds of it, as his app does.
    const std::string marker = "after round " + std::to_string(round);
    ASSERT_TRUE(alice.client->messages().SendTextMessage("bob", marker).ok());
    ASSERT_TRUE(bob.texts.waitFor(
        [&](const auto& v) { return std::find(v.begin(), v.end(), marker) != v.end(); }));
    auto block = heardAfter(id, heard);
    ASSERT_TRUE(block) << "bob never heard of the file";
    const std::string opened = open(*block);
    ASSERT_TRUE(std::filesystem::exists(opened)) << opened;
    EXPECT_EQ(fileSHA256(opened), sha256Hex(bytes));
  }
}

}  // namespace
}  // namespace kandro::client
