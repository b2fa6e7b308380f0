// Media from alice to bob in a call placed, answered and joined through the
// client's operations, over TLS WebSockets, each side's own call connection
// and the loopback service's relay: 160-byte audio units and 30 KiB video
// frames (cut into 26 fragments), sealed with the call's key against the same
// path in the clear. The ratio of the two rates is the cost of sealing a
// call's media end to end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/keys/keys_manager.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

constexpr int kBatch = 100;     // below the 128-unit audio send queue
constexpr int kVideoBatch = 4;  // 104 fragments, below the 128-fragment video send queue
constexpr size_t kVideoFrameBytes = 30 * 1024;
constexpr uint32_t kAliceStream = 1, kBobStream = 2;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "call_signalled_media_bench: %s\n", why.c_str());
  std::abort();
}

struct Call {
  std::unique_ptr<testing::TestService> service;
  std::shared_ptr<Client> alice, bob;
  std::mutex mu;
  std::condition_variable cv;
  size_t received = 0;
  size_t receivedVideo = 0;

  explicit Call(bool sealed) {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = {"e2ee", "e2ee_call"};
    service = std::make_unique<testing::TestService>(o);
    alice = connect("tok-a", "alice", sealed);
    bob = connect("tok-b", "bob", sealed);
    bob->calls().OnAudioFrame(
        [this](uint32_t, const frame::MediaHeader&, std::span<const uint8_t>) {
          std::lock_guard lk(mu);
          ++received;
          cv.notify_all();
        });
    bob->calls().OnVideoFrame(
        [this](uint32_t, const frame::MediaHeader&, bool, std::span<const uint8_t> data) {
          if (data.size() != kVideoFrameBytes) fail("video frame not whole");
          std::lock_guard lk(mu);
          ++receivedVideo;
          cv.notify_all();
        });
    if (sealed) {
      while (alice->keys().E2EEState() != "ready" || bob->keys().E2EEState() != "ready") {
        std::this_thread::sleep_for(10ms);
      }
      alice->keys().RefreshPeerKeys({"bob"});
      bob->keys().RefreshPeerKeys({"alice"});
      while (bob->keys().PeerEncryption("alice") != "encrypted" ||
             alice->keys().PeerEncryption("bob") != "encrypted") {
        std::this_thread::sleep_for(10ms);
      }
    }
    const std::string id = place();
    if (sealed) {
      for (int i = 0; alice->calls().crypto().securityOf(id) != "encrypted" ||
                      bob->calls().crypto().securityOf(id) != "encrypted";
           ++i) {
        if (i > 2000) fail("call keys missing");
        std::this_thread::sleep_for(10ms);
      }
    }
    run(1);
  }
  ~Call() {
    (void)alice->Close();
    (void)bob->Close();
  }

  std::shared_ptr<Client> connect(const std::string& token, const std::string& user, bool sealed) {
    auto c = NewClient({WithServerAddr(service->wsAddr()), WithInsecure(), WithToken(token),
                        WithLogger(std::make_shared<logger::SilentLogger>())});
    if (!c.ok()) fail("client");
    if (sealed && !(*c)->keys().EnableE2EE(user, std::make_shared<MemoryKeyStore>()).ok())
      fail("e2ee");
    // The call keys travel as direct messages, taken once the app listens.
    (*c)->dispatch().AddOnMessage([](const ParsedMessage&) {});
    std::promise<void> up;
    (*c)->hooks().onConnect.set([&up] { up.set_value(); });
    if (!(*c)->Connect().ok()) fail("connect");
    if (up.get_future().wait_for(20s) != std::future_status::ready) fail("connect timeout");
    (*c)->hooks().onConnect.set(nullptr);
    return *c;
  }

  // alice calls, bob answers, alice joins; the call's id.
  std::string place() {
    auto invited = std::make_shared<std::promise<std::string>>();
    auto answered = std::make_shared<std::promise<void>>();
    bob->hooks().onCallInvite.set([invited](const frame::Frame& f) {
      invited->set_value(nlohmann::json::parse(f.Payload.text()).value("call_id", ""));
    });
    alice->hooks().onCallAnswered.set([answered](const frame::Frame&) { answered->set_value(); });
    if (!alice->calls().startCall("bob", "room-ab", "audio").ok()) fail("start");
    auto id = invited->get_future();
    if (id.wait_for(20s) != std::future_status::ready) fail("no invite");
    const std::string callID = id.get();
    if (!bob->calls().answerCall(callID, "room-ab", "audio", kBobStream).ok()) fail("answer");
    if (answered->get_future().wait_for(20s) != std::future_status::ready) fail("no answer");
    if (!alice->calls().joinCallMedia(callID, "room-ab", kAliceStream).ok()) fail("join");
    // The join rides alice's call connection: media before it reaches the
    // service would find no stream to relay to.
    const bool joined = service->core().waitUntil([](const auto& records) {
      for (const auto& r : records) {
        for (const auto& f : r.frames) {
          if (f.type == frame::FrameJoinMedia) return true;
        }
      }
      return false;
    });
    if (!joined) fail("join not seen");
    return callID;
  }

  // Sends `n` units and waits until bob has them all.
  void run(int n) {
    size_t want;
    {
      std::lock_guard lk(mu);
      want = received + static_cast<size_t>(n);
    }
    const std::vector<uint8_t> unit(160, 0x5A);
    for (int i = 0; i < n; ++i) {
      if (!alice->calls().sendAudioFrame(kAliceStream, static_cast<uint32_t>(i), unit).ok())
        fail("send");
    }
    std::unique_lock lk(mu);
    if (!cv.wait_for(lk, 60s, [&] { return received >= want; })) fail("units missing");
  }

  // Sends `n` video frames of 30 KiB and waits until bob has them all.
  void runVideo(int n) {
    size_t want;
    {
      std::lock_guard lk(mu);
      want = receivedVideo + static_cast<size_t>(n);
    }
    const std::vector<uint8_t> picture(kVideoFrameBytes, 0x3C);
    for (int i = 0; i < n; ++i) {
      if (!alice->calls()
               .sendVideoFrame(kAliceStream, static_cast<uint32_t>(i), false, picture)
               .ok()) {
        fail("video send");
      }
    }
    std::unique_lock lk(mu);
    if (!cv.wait_for(lk, 60s, [&] { return receivedVideo >= want; })) fail("frames missing");
  }
};

void runCall(benchmark::State& state, bool sealed) {
  Call call(sealed);
  for (auto _ : state) call.run(kBatch);
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(state.iterations() * kBatch * 160);
}

void runVideo(benchmark::State& state, bool sealed) {
  Call call(sealed);
  call.runVideo(1);
  for (auto _ : state) call.runVideo(kVideoBatch);
  state.SetItemsProcessed(state.iterations() * kVideoBatch);
  state.SetBytesProcessed(state.iterations() * kVideoBatch *
                          static_cast<int64_t>(kVideoFrameBytes));
}

void BM_CallAudioSealed(benchmark::State& state) { runCall(state, true); }
BENCHMARK(BM_CallAudioSealed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CallAudioClear(benchmark::State& state) { runCall(state, false); }
BENCHMARK(BM_CallAudioClear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CallVideoSealed(benchmark::State& state) { runVideo(state, true); }
BENCHMARK(BM_CallVideoSealed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CallVideoClear(benchmark::State& state) { runVideo(state, false); }
BENCHMARK(BM_CallVideoClear)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kandro::client
