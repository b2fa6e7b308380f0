// A 200 MiB download over each of the five transports on a loopback limited
// to 80 Mbit/s (or another link, see KANDRO_BENCH_LINK), against a plain TCP copy of the same file
// over the same link in the same run. The program moves itself into a network namespace of its own
// (it needs root, as `tc` does) so that the limit reaches no one else; the upload before each
// download runs unlimited. Counter "x_plain_tcp" is the download's time over the plain copy's: what
// framing, TLS, the send window, the file and the digests cost on a slow link. A transport that
// breaks under the link's queueing fails its run instead of reporting.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

#include "bench/support/file_transfer_pair.h"
#include "sdk/client/core/message_ids.h"

namespace {

using namespace kandro;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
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
  const auto port = acceptor.local_endpoint().port();
  const std::string target = folder.path + "/copy.bin";
  if (!limitLink(true)) state.SkipWithError("tc could not limit the loopback");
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

void BM_SlowLinkDownload(benchmark::State& state, const char* mode) {
  if (!g_isolated) {
    state.SkipWithError("no network namespace of its own (run as root)");
    return;
  }
  // The folder holds the source file and the downloads.
  TransferFolder folder("slb", kFileBytes, kSeed);
  TransferPair pair(mode, folder.downloads(), kWaitLimit);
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
    if (!limitLink(true)) state.SkipWithError("tc could not limit the loopback");
    state.ResumeTiming();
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
  if (round > 0 && total > 0) {
    const double secs = total / round;
    state.counters["MB/s"] = static_cast<double>(kFileBytes) / 1e6 / secs;
    if (g_plainSeconds > 0) state.counters["x_plain_tcp"] = secs / g_plainSeconds;
  }
}

// The baseline first: the transports' ratios need its time.
BENCHMARK(BM_PlainTcpFileCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_SlowLinkDownload, quic, "quic")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_SlowLinkDownload, ws, "ws")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_SlowLinkDownload, h2, "h2")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_SlowLinkDownload, h3, "h3")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_SlowLinkDownload, grpc, "grpc")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
