// One video call of 60 seconds between two call models in this process, each
// on its own client signed in to the loopback service and on stand-in devices
// that keep real time (a speaking microphone, a recording speaker, a camera
// of moving bars). What the process holds is sampled once a second: resident
// memory against the idle baseline (both clients signed in, no call), its
// growth over the last 30 s of the call, and the CPU seconds spent per second
// of call. The stand-in speakers only count what they play here.
// The loopback service runs in the same process and keeps every media frame
// it relays: its total is reported beside the growth, which it is part of.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/calls/call_test_support.h"
#include "app/calls/call_view_model.h"
#include "app/calls/fake_call_media.h"
#include "app/calls/resource_snapshot.h"
#include "app/client/client_test_support.h"
#include "app/client/kandro_client.h"
#include "app/media/audio/audio_test_support.h"
#include "app/state/manual_clock.h"
#include "app/store/chat_store.h"
#include "app/store/storage_service.h"
#include "testing/service/test_service.h"

namespace kandro::calls {
namespace {

using Case = CallState::Case;
using app::testing_support::pumpUntil;

constexpr int kCallSeconds = 60;

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "call_bench: %s\n", why);
  std::abort();
}

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "call_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

struct Side {
  std::shared_ptr<app::KandroClient> client;
  std::unique_ptr<state::testing::ManualClock> clock;
  std::shared_ptr<testing::FakeCallMediaDevices> devices;
  std::unique_ptr<CallViewModel> vm;
};

void signIn(Side& side, const kandro::testing::TestService& service, const char* token,
            const QString& downloads, store::StorageService& storage, std::vector<float> voice) {
  side.client = testing::signInToLoopback(service.wsAddr(), token, downloads);
  if (!side.client) fail("sign-in failed");
  side.clock = std::make_unique<state::testing::ManualClock>(store::dateFromSeconds(1'000'000));
  // The speakers only count: a recording would be memory of the benchmark's.
  side.devices = std::make_shared<testing::FakeCallMediaDevices>(std::move(voice), false);
  CallViewModelDeps deps;
  deps.clock = side.clock.get();
  deps.storage = &storage;
  deps.media = side.devices;
  deps.sounds = std::make_shared<testing::CountingSounds>();
  side.vm = std::make_unique<CallViewModel>(std::move(deps),
                                            std::make_shared<KandroCallClient>(side.client));
  CallViewModel* vm = side.vm.get();
  side.client->setOnCallInviteAck(
      [vm](const QString& id, const QString& peer, const QString& room, const QString& kind) {
        vm->onInviteAck(id, peer, room, kind);
      });
  // The app state's connect handler, then past the hold that follows it.
  vm->queryPushOriginCall();
  side.clock->advance(10);
}

// Arg 1: the video call; arg 0: the same call as a voice call, the baseline
// that shows what the video adds.
void BM_LoopbackCall(benchmark::State& state) {
  app();
  const QString kind = state.range(0) ? QStringLiteral("video") : QStringLiteral("audio");
  for (auto _ : state) {
    QTemporaryDir dir;
    auto ctx = store::openChatStore(dir.path().toStdString());
    if (!ctx.ok()) fail("no store");
    store::StorageService storage;
    storage.configure(*ctx);
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    kandro::testing::TestService service(o);
    const media::testing::Wav speech =
        media::testing::readWav(media::testing::fixture("speech_48k_mono.wav"));
    // The microphone speaks the sentence over and over for the whole call.
    std::vector<float> voice;
    while (voice.size() < static_cast<size_t>(kCallSeconds + 5) * 48000) {
      voice.insert(voice.end(), speech.samples.begin(), speech.samples.end());
    }
    Side alice, bob;
    signIn(alice, service, "tok-a", dir.path(), storage, voice);
    signIn(bob, service, "tok-b", dir.path(), storage, {});
    pumpUntil([] { return false; }, 1000);
    const ResourceUsage idle = readResourceUsage();

    alice.vm->startCall("bob", "room-ab", kind);
    if (!pumpUntil([&] { return bob.vm->callState().is(Case::incoming); }, 30000)) {
      fail("no ring");
    }
    bob.vm->performAnswer();
    if (!pumpUntil([&] { return alice.vm->callState().is(Case::active); }, 30000)) {
      fail("not answered");
    }
    const auto start = std::chrono::steady_clock::now();
    const ResourceUsage atStart = readResourceUsage();
    int64_t peakKB = atStart.residentKB;
    int64_t at30KB = 0;
    for (int second = 1; second <= kCallSeconds; ++second) {
      const auto until = start + std::chrono::seconds(second);
      pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, 2000);
      const ResourceUsage now = readResourceUsage();
      peakKB = std::max(peakKB, now.residentKB);
      if (second == kCallSeconds / 2) at30KB = now.residentKB;
    }
    const ResourceUsage atEnd = readResourceUsage();
    const double callSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t played = bob.devices->speaker()->playedFrames();
    // The loopback service in this process keeps every media frame it
    // relays (for the tests' checks); read after the last sample.
    double serviceKeptMB = 0;
    for (const kandro::testing::ReceivedFrame& f : service.core().relayedMedia()) {
      serviceKeptMB += static_cast<double>(f.payload.size()) / (1024.0 * 1024.0);
    }

    alice.vm->hangUp();
    pumpUntil([&] { return !bob.vm->callState().isLive(); }, 30000);
    alice.vm.reset();
    bob.vm.reset();
    testing::closeClient(*alice.client);
    testing::closeClient(*bob.client);

    const double idleMB = static_cast<double>(idle.residentKB) / 1024.0;
    const double peakMB = static_cast<double>(peakKB) / 1024.0;
    const double growthMB = static_cast<double>(atEnd.residentKB - at30KB) / 1024.0;
    state.counters["idle_rss_MB"] = idleMB;
    state.counters["peak_rss_MB"] = peakMB;
    state.counters["peak_over_idle"] = peakMB / idleMB;
    state.counters["growth_last_30s_MB"] = growthMB;
    state.counters["growth_over_idle"] = growthMB / idleMB;
    state.counters["service_kept_MB"] = serviceKeptMB;
    state.counters["cpu_s_per_call_s"] = (atEnd.cpuSeconds - atStart.cpuSeconds) / callSeconds;
    state.counters["played_s"] = static_cast<double>(played) / 48000.0;
  }
}
BENCHMARK(BM_LoopbackCall)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kandro::calls
