// A 200 MiB upload and a 200 MiB download over each of the five transports on a loopback limited
// to 80 Mbit/s (or another link, see KANDRO_BENCH_LINK), against a plain TCP copy of the same file
// over the same link in the same run. The program moves itself into a network namespace of its own
// (it needs root, as `tc` does) so that the limit reaches no one else. An upload runs from the send
// until the service offers the checked file; the upload before each download runs unlimited.
// Counter "x_plain_tcp" is the transfer's time over the plain copy's: what framing, TLS, the send
// window, the file and the digests cost on a slow link. A transport that breaks under the link's
// queueing fails its run instead of reporting.
//
// Loopback has no round trip of its own. KANDRO_BENCH_RTT_MS gives one: the plain copy and the
// TCP transports (WebSocket, HTTP/2, gRPC) then go through a relay that delays each direction by
// half of it, and the QUIC ones are not run. Every byte then crosses the limited loopback twice,
// so the copy and the transports share half of the link's rate.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio/ip/tcp.hpp>

#include "bench/support/file_transfer_pair.h"
#include "bench/support/tcp_delay.h"
#include "sdk/client/core/message_ids.h"

namespace {

using namespace kandro;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using bench::TcpDelay;
using bench::TransferFolder;
using bench::TransferPair;

constexpr size_t kFileBytes = size_t{200} << 20;
constexpr uint64_t kSeed = 200;
constexpr auto kWaitLimit = std::chrono::minutes(10);
// The link's queueing discipline; KANDRO_BENCH_LINK replaces it (for
// instance "netem loss 1% delay 50ms limit 100000" for a lossy link).
constexpr const char* kSlowLink = "tbf rate 80mbit burst 256kb latency 500ms";
constexpr const char* kNoLimit = "tc qdisc del dev lo root 2>/dev/null";

// Runs before main, while the process has no other thread: the namespace
// is the process's own.
bool isolate() {
  const bool ok = ::unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0;
  if (!ok) std::fprintf(stderr, "slow_link_transfer_bench: cannot make a network namespace\n");
  return ok;
}

const bool g_isolated = isolate();
double g_plainSeconds = 0;

// The round trip KANDRO_BENCH_RTT_MS asks for; zero: none.
std::chrono::microseconds roundTrip() {
  const char* ms = std::getenv("KANDRO_BENCH_RTT_MS");
  return std::chrono::microseconds(ms != nullptr ? std::atoi(ms) * 1000 : 0);
}

// The relays of one benchmark: each route to the service gets one when the
// link has a round trip. They outlive the clients that dial them.
struct Relays {
  std::string route(const std::string& addr) {
    const auto rtt = roundTrip();
    if (rtt.count() == 0) return addr;
    relays.push_back(std::make_unique<TcpDelay>(addr, rtt / 2, size_t{32} << 20));
    return relays.back()->addr();
  }
  std::vector<std::unique_ptr<TcpDelay>> relays;
};

// Whether `mode` can run on the link asked for.
bool runsOnLink(benchmark::State& state, const char* mode) {
  if (!g_isolated) {
    state.SkipWithError("no network namespace of its own (run as root)");
    return false;
  }
  const std::string m = mode;
  if (roundTrip().count() > 0 && (m == "quic" || m == "h3")) {
    state.SkipWithError("the round-trip relay carries TCP only");
    return false;
  }
  return true;
}

bool limitLink(bool on) {
  if (!on) {
    (void)std::system(kNoLimit);
    return true;
  }
  const char* link = std::getenv("KANDRO_BENCH_LINK");
  const std::string cmd =
      std::string("tc qdisc replace dev lo root ") + (link != nullptr && *link ? link : kSlowLink);
  return std::system(cmd.c_str()) == 0;
}

// The file read from its file in chunks and written to a plain TCP socket;
// the receiver writes what arrives to a fresh file.
void BM_PlainTcpFileCopy(benchmark::State& state) {
  if (!g_isolated) {
    state.SkipWithError("no network namespace of its own (run as root)");
    return;
  }
  TransferFolder folder("slb", kFileBytes, kSeed);
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  Relays relays;
  const std::string to =
      relays.route("127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()));
  const auto port = static_cast<uint16_t>(std::stoi(to.substr(to.rfind(':') + 1)));
  const std::string target = folder.path + "/copy.bin";
  if (!limitLink(true)) {
    state.SkipWithError("tc could not limit the loopback");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    std::thread reader([&] {
      tcp::socket s(io);
      acceptor.accept(s);
      bench::receiveFileFrom(s, target, kFileBytes, nullptr);
    });
    auto t0 = Clock::now();
    tcp::socket out(io);
    out.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    bench::sendFileOver(out, folder.source());
    reader.join();
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::filesystem::remove(target);
    total += secs;
    state.SetIterationTime(secs);
  }
  limitLink(false);
  g_plainSeconds = total / static_cast<double>(state.iterations());
  state.counters["MB/s"] = static_cast<double>(kFileBytes) / 1e6 / g_plainSeconds;
}

// The rate of `rounds` transfers that took `total` seconds, and their time
// against the plain copy of the same run.
void reportRounds(benchmark::State& state, int rounds, double total) {
  if (rounds <= 0 || total <= 0) return;
  const double secs = total / rounds;
  state.counters["MB/s"] = static_cast<double>(kFileBytes) / 1e6 / secs;
  if (g_plainSeconds > 0) state.counters["x_plain_tcp"] = secs / g_plainSeconds;
}

void BM_SlowLinkUpload(benchmark::State& state, const char* mode) {
  if (!runsOnLink(state, mode)) return;
  TransferFolder folder("slb", kFileBytes, kSeed);
  Relays relays;
  TransferPair pair(mode, folder.downloads(), kWaitLimit,
                    [&](const std::string& addr) { return relays.route(addr); });
  client::Client& a = *pair.a;
  int round = 0;
  double total = 0;
  for (auto _ : state) {
    ++round;
    state.PauseTiming();
    const bool limited = limitLink(true);
    state.ResumeTiming();
    if (!limited) {
      state.SkipWithError("tc could not limit the loopback");
      break;
    }
    const auto t0 = Clock::now();
    if (Status s = a.files().SendFileWithID("bob", folder.source(), client::newMessageID());
        !s.ok()) {
      limitLink(false);
      state.SkipWithError(s.message().c_str());
      break;
    }
    const bool offered = pair.available.wait(round);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    limitLink(false);
    state.ResumeTiming();
    if (!offered) {
      state.SkipWithError("the upload was not offered");
      break;
    }
    total += secs;
    state.SetIterationTime(secs);
  }
  reportRounds(state, round, total);
}

void BM_SlowLinkDownload(benchmark::State& state, const char* mode) {
  if (!runsOnLink(state, mode)) return;
  // The folder holds the source file and the downloads.
  TransferFolder folder("slb", kFileBytes, kSeed);
  Relays relays;
  TransferPair pair(mode, folder.downloads(), kWaitLimit,
                    [&](const std::string& addr) { return relays.route(addr); });
  client::Client& a = *pair.a;
  client::Client& b = *pair.b;
  int round = 0;
  double total = 0;
  for (auto _ : state) {
    ++round;
    state.PauseTiming();
    const std::string id = client::newMessageID();
    if (Status s = a.files().SendFileWithID("bob", folder.source(), id); !s.ok()) {
      state.SkipWithError(s.message().c_str());
      break;
    }
    if (!pair.available.wait(round)) {
      state.SkipWithError("the upload was not offered");
      break;
    }
    const bool limited = limitLink(true);
    state.ResumeTiming();
    if (!limited) {
      state.SkipWithError("tc could not limit the loopback");
      break;
    }
    const auto t0 = Clock::now();
    (void)b.files().DownloadFile(id);
    const bool whole = pair.received.wait(round);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    limitLink(false);
    std::filesystem::remove_all(folder.downloads());
    state.ResumeTiming();
    if (!whole) {
      state.SkipWithError("the download was not received whole");
      break;
    }
    total += secs;
    state.SetIterationTime(secs);
  }
  reportRounds(state, round, total);
}

// The baseline first: the transports' ratios need its time.
BENCHMARK(BM_PlainTcpFileCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
// Then each transport's upload, and each one's download.
const bool kTransfersRegistered = [] {
  using Transfer = void (*)(benchmark::State&, const char*);
  for (auto [name, transfer] :
       {std::pair<const char*, Transfer>{"BM_SlowLinkUpload", BM_SlowLinkUpload},
        std::pair<const char*, Transfer>{"BM_SlowLinkDownload", BM_SlowLinkDownload}}) {
    for (const char* mode : {"quic", "ws", "h2", "h3", "grpc"}) {
      benchmark::RegisterBenchmark((std::string(name) + "/" + mode).c_str(), transfer, mode)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1);
    }
  }
  return true;
}();

}  // namespace
