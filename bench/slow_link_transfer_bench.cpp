// A 200 MiB download over each of the five transports on a loopback limited
// to 80 Mbit/s (or another link, see KANDRO_BENCH_LINK), against a plain TCP copy of the same file
// over the same link in the same run. The program moves itself into a network namespace of its own
// (it needs root, as `tc` does) so that the limit reaches no one else; the upload before each
// download runs unlimited. Counter "x_plain_tcp" is the download's time over the plain copy's: what
// framing, TLS, the send window, the file and the digests cost on a slow link. A transport that
// breaks under the link's queueing fails its run instead of reporting.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "sdk/client/client.h"
#include "sdk/client/core/message_ids.h"
#include "testing/service/file_routes.h"
#include "testing/service/test_service.h"

namespace {

using namespace kandro;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr size_t kFileBytes = size_t{200} << 20;
constexpr int64_t kChunk = int64_t{1} << 20;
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

// A temporary folder with the source file and the downloads.
struct Folder {
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kandro-slb-XXXXXX").string();
    path = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    std::ofstream f(path + "/big.bin", std::ios::binary);
    std::mt19937_64 gen(200);
    std::vector<uint64_t> block(1 << 17);
    for (size_t left = kFileBytes; left > 0;) {
      for (auto& v : block) v = gen();
      const size_t n = std::min(left, block.size() * sizeof(uint64_t));
      f.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

struct Waiter {
  void done() {
    std::lock_guard lk(mu);
    ++count;
    cv.notify_all();
  }
  bool wait(int n) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::minutes(10), [&] { return count >= n; });
  }
  std::mutex mu;
  std::condition_variable cv;
  int count = 0;
};

// The file read from its file in chunks and written to a plain TCP socket;
// the receiver writes what arrives to a fresh file.
void BM_PlainTcpFileCopy(benchmark::State& state) {
  if (!g_isolated) {
    state.SkipWithError("no network namespace of its own (run as root)");
    return;
  }
  Folder folder;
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
      std::vector<uint8_t> buf(kChunk);
      int fd = ::open(target.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
      boost::system::error_code ec;
      size_t got = 0;
      while (got < kFileBytes && !ec) {
        size_t n = s.read_some(asio::buffer(buf), ec);
        if (::pwrite(fd, buf.data(), n, static_cast<off_t>(got)) != static_cast<ssize_t>(n)) break;
        got += n;
      }
      ::close(fd);
    });
    auto t0 = Clock::now();
    tcp::socket out(io);
    out.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    int in = ::open((folder.path + "/big.bin").c_str(), O_RDONLY);
    std::vector<uint8_t> buf(kChunk);
    for (off_t at = 0;;) {
      ssize_t n = ::pread(in, buf.data(), buf.size(), at);
      if (n <= 0) break;
      asio::write(out, asio::buffer(buf.data(), static_cast<size_t>(n)));
      at += n;
    }
    ::close(in);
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
  testing::ServiceOptions o;
  o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
  testing::TestService service(o);
  service.core().files().setUploadHints(64, kChunk);
  service.core().files().setDownloadChunkSize(kChunk);
  Folder folder;
  Waiter available, received;
  auto make = [&](const std::string& token) {
    auto c = client::NewClient({client::WithServerAddr(service.addrFor(mode)),
                                client::WithTransportType(mode), client::WithInsecure(),
                                client::WithToken(token),
                                client::WithLogger(std::make_shared<logger::SilentLogger>()),
                                client::WithDownloadDir(folder.path + "/in"),
                                [](client::Options& opt) { opt.FileChunkSize = kChunk; }});
    auto cl = *c;
    (void)cl->Connect();
    return cl;
  };
  auto a = make("tok-a");
  auto b = make("tok-b");
  b->files().OnFileAvailable([&](const frame::FileAvailable&) { available.done(); });
  b->files().OnFileReceived([&](const frame::ReceivedFile&) { received.done(); });
  int round = 0;
  double total = 0;
  for (auto _ : state) {
    ++round;
    state.PauseTiming();
    const std::string id = client::newMessageID();
    if (Status s = a->files().SendFileWithID("bob", folder.path + "/big.bin", id); !s.ok()) {
      state.SkipWithError(s.message().c_str());
      break;
    }
    if (!available.wait(round)) {
      state.SkipWithError("the upload was not offered");
      break;
    }
    if (!limitLink(true)) state.SkipWithError("tc could not limit the loopback");
    state.ResumeTiming();
    const auto t0 = Clock::now();
    (void)b->files().DownloadFile(id);
    const bool whole = received.wait(round);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    limitLink(false);
    std::filesystem::remove_all(folder.path + "/in");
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
  (void)a->Close();
  (void)b->Close();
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
