// An 8 MiB photo from alice to bob through the loopback service over TLS
// WebSockets, uploaded and then downloaded (and, when sealed, opened) by bob:
// sealed under a fresh file key in an encrypted chat against the same clients
// without encryption. The ratio of the two times is the cost of sealed media.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "internal/logger/logger.h"
#include "pkg/e2ee/bytes.h"
#include "sdk/client/client.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/keys/keys_manager.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

constexpr size_t kPhotoSize = size_t{8} << 20;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "sealed_media_bench: %s\n", why.c_str());
  std::abort();
}

struct Pair {
  std::unique_ptr<testing::TestService> service;
  std::string work;
  std::shared_ptr<Client> alice, bob;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> blocks;  // bodies of alice's sealed media messages
  std::vector<std::string> received;
  bool sealed;

  explicit Pair(bool sealedChat) : sealed(sealedChat) {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = {"e2ee"};
    service = std::make_unique<testing::TestService>(o);
    std::string tmpl = (std::filesystem::temp_directory_path() / "kandro-sm-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) fail("no temporary folder");
    work = tmpl;
    std::vector<uint8_t> photo(kPhotoSize);
    std::mt19937 gen(7);
    for (auto& b : photo) b = static_cast<uint8_t>(gen());
    std::ofstream(work + "/photo.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(photo.data()),
               static_cast<std::streamsize>(kPhotoSize));
    alice = connect("tok-a", "alice", work + "/a");
    bob = connect("tok-b", "bob", work + "/b");
    alice->hooks().onSealedMediaSent.set(
        [this](const std::string&, const std::string&, const std::string& b) {
          std::lock_guard lk(mu);
          blocks.push_back(b);
          cv.notify_all();
        });
    bob->files().OnFileReceived([this](const frame::ReceivedFile& f) {
      std::lock_guard lk(mu);
      received.push_back(f.LocalPath);
      cv.notify_all();
    });
    if (sealed) {
      while (alice->keys().E2EEState() != "ready" || bob->keys().E2EEState() != "ready") {
        std::this_thread::sleep_for(10ms);
      }
      alice->keys().RefreshPeerKeys({"bob"});
      while (alice->keys().PeerEncryption("bob") != "encrypted") std::this_thread::sleep_for(10ms);
    }
  }
  ~Pair() {
    (void)alice->Close();
    (void)bob->Close();
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
  }

  std::shared_ptr<Client> connect(const std::string& token, const std::string& user,
                                  const std::string& downloads) {
    auto c = NewClient({WithServerAddr(service->wsAddr()), WithInsecure(), WithToken(token),
                        WithDownloadDir(downloads),
                        WithLogger(std::make_shared<logger::SilentLogger>())});
    if (!c.ok()) fail(c.error().message());
    if (sealed && !(*c)->keys().EnableE2EE(user, std::make_shared<MemoryKeyStore>()).ok())
      fail("keys");
    std::promise<void> up;
    (*c)->hooks().onConnect.set([&up] { up.set_value(); });
    if (!(*c)->Connect().ok()) fail("connect");
    if (up.get_future().wait_for(20s) != std::future_status::ready) fail("no connect");
    (*c)->hooks().onConnect.set(nullptr);
    return *c;
  }

  // One photo up, then down (and opened) on bob's side.
  void run() {
    frame::MessageMediaEvent m;
    m.Type = "photo";
    auto [id, st] = alice->files().SendMedia("bob", work + "/photo.jpg", m);
    if (!st.ok()) fail(st.message());
    std::unique_lock lk(mu);
    const size_t had = received.size();
    if (sealed) {
      if (!cv.wait_for(lk, 60s, [&] { return !blocks.empty(); })) fail("no block");
      auto media = nlohmann::json::parse(blocks.back())["media"];
      blocks.clear();
      lk.unlock();
      auto key = e2ee::base64UrlDecode(media["key"].get<std::string>());
      if (!key.ok()) fail("bad key");
      st = bob->files().DownloadSealedMedia(id, "photo", *key, "photo.jpg");
      lk.lock();
    } else {
      lk.unlock();
      st = bob->files().DownloadMedia(id, "photo");
      lk.lock();
    }
    if (!st.ok()) fail(st.message());
    if (!cv.wait_for(lk, 60s, [&] { return received.size() > had; })) fail("no download");
    if (std::filesystem::file_size(received.back()) != kPhotoSize) fail("wrong size");
    std::filesystem::remove(received.back());
  }
};

void runPair(benchmark::State& state, bool sealed) {
  Pair pair(sealed);
  pair.run();  // warm-up
  for (auto _ : state) pair.run();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPhotoSize));
}

void BM_PhotoSealed(benchmark::State& state) { runPair(state, true); }
BENCHMARK(BM_PhotoSealed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PhotoPlain(benchmark::State& state) { runPair(state, false); }
BENCHMARK(BM_PhotoPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
}  // namespace kandro::client
