// One video call of 60 seconds between two call models in this process, each
// on its own client signed in to the loopback service and on stand-in devices
// that keep real time (a speaking microphone, a recording speaker, a camera
// of moving bars). What the process holds is sampled once a second: resident
// memory against the idle baseline (both clients signed in, no call), its
// growth over the last 30 s of the call, and the CPU seconds spent per second
// of call. The stand-in speakers only count what they play here.
// The loopback service runs in the same process and keeps every media frame
// it relays: its total is reported beside the growth, which it is part of.
// The service's own CPU (its threads, those that exist once it runs and
// before either client signs in) is reported apart, and what is left is
// split evenly into a figure per side: the two sides run the same media.
// Each call's figure per side is reported beside its goal (0.05 of a core for
// a voice call, 0.10 for a video call at the opening quality step); the voice
// call runs first, so the video call also reports its figure against the
// voice call's of the same run.
// A second benchmark makes six short calls in a row and reports the memory
// left after each (the service keeps no media there).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>
#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
constexpr double kVoiceSideGoal = 0.05;
constexpr double kVideoSideGoal = 0.10;
// The voice call's CPU per side in this run; 0 until it has run.
double voiceSideCpu = 0;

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

// The ids of this process's threads now.
std::set<int> threadIds() {
  std::set<int> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(std::stoi(entry.path().filename().string()));
  }
  return ids;
}

// The CPU seconds (user + system) that the threads `ids` have spent so far;
// a thread that has ended counts nothing.
double threadsCpuSeconds(const std::set<int>& ids) {
  static const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  double seconds = 0;
  for (int id : ids) {
    std::ifstream in("/proc/self/task/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // The fields after the name: state is the 3rd, utime the 14th, stime the 15th.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int n = 3; n <= 15 && rest >> field; ++n) {
      if (n == 14) utime = std::stod(field);
      if (n == 15) stime = std::stod(field);
    }
    seconds += (utime + stime) / ticks;
  }
  return seconds;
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
  side.client->handlers().setOnCallInviteAck(
      [vm](const QString& id, const QString& peer, const QString& room, const QString& kind) {
        vm->signalling().onInviteAck(id, peer, room, kind);
      });
  // The app state's connect handler, then past the hold that follows it.
  vm->signalling().queryPushOriginCall();
  side.clock->advance(10);
}

// The world both benchmarks run in: a store, the loopback service, and alice
// (whose microphone speaks the test sentence over and over for
// `voiceSeconds`) and bob signed in to it, with the process's idle resident
// memory sampled once both are settled.
struct CallWorld {
  CallWorld(int voiceSeconds, bool keepRelayedMedia)
      : ctx(openStore(dir)), beforeService(threadIds()), service(serviceOptions(keepRelayedMedia)) {
    for (int id : threadIds()) {
      if (!beforeService.contains(id)) serviceThreads.insert(id);
    }
    storage.configure(ctx);
    const media::testing::Wav speech =
        media::testing::readWav(media::testing::fixture("speech_48k_mono.wav"));
    std::vector<float> voice;
    while (voice.size() < static_cast<size_t>(voiceSeconds + 5) * 48000) {
      voice.insert(voice.end(), speech.samples.begin(), speech.samples.end());
    }
    signIn(alice, service, "tok-a", dir.path(), storage, std::move(voice));
    signIn(bob, service, "tok-b", dir.path(), storage, {});
    pumpUntil([] { return false; }, 1000);
    idle = readResourceUsage();
  }

  static std::shared_ptr<store::ModelContext> openStore(const QTemporaryDir& dir) {
    auto ctx = store::openChatStore(dir.path().toStdString());
    if (!ctx.ok()) fail("no store");
    return *ctx;
  }

  static kandro::testing::ServiceOptions serviceOptions(bool keepRelayedMedia) {
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.keepRelayedMedia = keepRelayedMedia;
    return o;
  }

  QTemporaryDir dir;
  std::shared_ptr<store::ModelContext> ctx;
  store::StorageService storage;
  std::set<int> beforeService;
  kandro::testing::TestService service;
  std::set<int> serviceThreads;
  Side alice, bob;
  ResourceUsage idle;
};

// Arg 0: a voice call, the baseline that shows what the video adds; arg 1:
// the same call as a video call.
void BM_LoopbackCall(benchmark::State& state) {
  app();
  const QString kind = state.range(0) ? QStringLiteral("video") : QStringLiteral("audio");
  for (auto _ : state) {
    CallWorld world(kCallSeconds, true);
    Side& alice = world.alice;
    Side& bob = world.bob;
    const ResourceUsage idle = world.idle;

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
    const double serviceAtStart = threadsCpuSeconds(world.serviceThreads);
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
    const double serviceCpu = threadsCpuSeconds(world.serviceThreads) - serviceAtStart;
    const double callSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t played = bob.devices->speaker()->playedFrames();
    // The loopback service in this process keeps every media frame it
    // relays (for the tests' checks); read after the last sample.
    double serviceKeptMB = 0;
    for (const kandro::testing::ReceivedFrame& f : world.service.core().relayedMedia()) {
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
    const double cpu = atEnd.cpuSeconds - atStart.cpuSeconds;
    state.counters["cpu_s_per_call_s"] = cpu / callSeconds;
    state.counters["service_cpu_s_per_call_s"] = serviceCpu / callSeconds;
    const double side = (cpu - serviceCpu) / 2 / callSeconds;
    state.counters["side_cpu_s_per_call_s"] = side;
    const double goal = state.range(0) ? kVideoSideGoal : kVoiceSideGoal;
    state.counters["side_goal_cpu_s_per_call_s"] = goal;
    state.counters["side_over_goal"] = side / goal;
    if (!state.range(0)) voiceSideCpu = side;
    if (state.range(0) && voiceSideCpu > 0)
      state.counters["side_over_voice_side"] = side / voiceSideCpu;
    state.counters["played_s"] = static_cast<double>(played) / 48000.0;
  }
}
BENCHMARK(BM_LoopbackCall)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

constexpr int kCallsInARow = 6;
constexpr int kShortCallSeconds = 10;

// Six video calls of 10 seconds in a row between the same two signed-in
// clients, as an app that stays open: the resident memory once each call
// has ended (both sides idle again), and its growth from the first call's
// to the last's, which is what each ended call leaves behind. The service
// here keeps none of the media it relays.
void BM_CallsInARow(benchmark::State& state) {
  app();
  for (auto _ : state) {
    CallWorld world(kShortCallSeconds, false);
    Side& alice = world.alice;
    Side& bob = world.bob;
    const ResourceUsage idle = world.idle;
    std::printf("calls in a row: idle %.1f MB\n", static_cast<double>(idle.residentKB) / 1024.0);

    std::vector<double> afterMB;
    for (int call = 1; call <= kCallsInARow; ++call) {
      const QString room = QStringLiteral("room-%1").arg(call);
      alice.vm->startCall("bob", room, QStringLiteral("video"));
      if (!pumpUntil([&] { return bob.vm->callState().is(Case::incoming); }, 30000)) {
        fail("no ring");
      }
      bob.vm->performAnswer();
      if (!pumpUntil([&] { return alice.vm->callState().is(Case::active); }, 30000)) {
        fail("not answered");
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kShortCallSeconds);
      pumpUntil([&] { return std::chrono::steady_clock::now() >= until; },
                (kShortCallSeconds + 2) * 1000);
      alice.vm->hangUp();
      if (!pumpUntil(
              [&] { return !bob.vm->callState().isLive() && !alice.vm->callState().isLive(); },
              30000)) {
        fail("the call did not end");
      }
      // Both models back to idle, then a moment for what the ending hands to
      // other threads.
      for (Side* side : {&alice, &bob}) side->clock->advance(10);
      pumpUntil([] { return false; }, 2000);
      const ResourceUsage after = readResourceUsage();
      const double mb = static_cast<double>(after.residentKB) / 1024.0;
      afterMB.push_back(mb);
      const struct mallinfo2 heap = mallinfo2();
      std::printf(
          "calls in a row: after call %d %.1f MB resident, %.1f MB of it in use on the heap, "
          "%lld threads\n",
          call, mb, static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0),
          static_cast<long long>(after.threads));
      std::fflush(stdout);
    }
    alice.vm.reset();
    bob.vm.reset();
    testing::closeClient(*alice.client);
    testing::closeClient(*bob.client);

    state.counters["idle_rss_MB"] = static_cast<double>(idle.residentKB) / 1024.0;
    for (int call = 0; call < kCallsInARow; ++call) {
      state.counters["after_call_" + std::to_string(call + 1) + "_MB"] = afterMB[call];
    }
    // The first call's figure is the baseline: what a call costs the app
    // that has made one already.
    state.counters["growth_call1_to_6_MB"] = afterMB.back() - afterMB.front();
    state.counters["call6_over_call1"] = afterMB.back() / afterMB.front();
    state.counters["growth_per_call_MB"] =
        (afterMB.back() - afterMB.front()) / static_cast<double>(kCallsInARow - 1);
  }
}
BENCHMARK(BM_CallsInARow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kandro::calls
