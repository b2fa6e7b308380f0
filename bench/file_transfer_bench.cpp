// A 256 MiB file through the loopback service over WebSocket and over QUIC:
// the upload from A (until the service confirmed the stored file) and the
// download to B (until the file was verified), each in MB/s; then the same
// download again ("download again MB/s"). The service keeps every upload, so
// the first download writes its file into page cache memory that the system
// has not handed out before; where guest memory is backed lazily (a virtual
// machine) the kernel's page initialisation in that write can cost more than
// the transport, and it runs on the transport's read thread, where the
// client's handler writes the chunks. The second download mostly writes into
// the memory the first gave back, as the baselines' copies do. Two baselines
// run beside them over plain TCP on loopback: the same bytes copied from
// memory to memory (what framing, TLS, the send window, the file and the
// digests add to), and the same file copied whole, read from its file,
// written to a fresh one and hashed with SHA-256 on the way in (what only
// the transport adds to).
//
// Each round also copies the file over plain TCP once more, right after the
// download and while it is still on disk, and gives the transfer's figures
// as ratios to that copy ("upload / file copy" and so on; the goal, 0.7, is
// given beside them as "goal / file copy"): the ratio is read from the same
// round, not from a copy made in another benchmark. Like the standalone
// copy, it may still find memory the first download had to initialise
// already given back.
#include <benchmark/benchmark.h>

#include <thread>

#include <openssl/evp.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "bench/support/file_transfer_pair.h"
#include "sdk/client/core/message_ids.h"

namespace {

using namespace kandro;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using bench::TransferFolder;
using bench::TransferPair;

constexpr size_t kFileBytes = size_t{256} << 20;
constexpr uint64_t kSeed = 256;
constexpr auto kWaitLimit = std::chrono::minutes(5);

// The source file's bytes, in memory, for the plain memory to memory copy.
const std::vector<uint8_t>& bytes() {
  static const std::vector<uint8_t> b = [] {
    std::vector<uint8_t> out(kFileBytes);
    std::mt19937_64 gen(kSeed);
    bench::fillRandom(gen, out.data(), out.size());
    return out;
  }();
  return b;
}

void setRate(benchmark::State& state, double seconds) {
  state.counters["MB/s"] = static_cast<double>(kFileBytes) / 1e6 / seconds;
}

// The file at `source` copied over plain TCP on loopback to a fresh file at
// `target`, as a file transfer does it at the least: the sender reads it from
// its file in chunks and writes them to the socket, the receiver writes what
// arrives to the new file and hashes it. Gives the seconds it took; the copy
// stays at `target`.
double plainTcpFileCopy(const std::string& source, const std::string& target) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = acceptor.local_endpoint().port();
  std::thread reader([&] {
    tcp::socket s(io);
    acceptor.accept(s);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
    bench::receiveFileFrom(s, target, kFileBytes, md);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(md, digest, &len);
    EVP_MD_CTX_free(md);
  });
  auto t0 = Clock::now();
  tcp::socket out(io);
  out.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  bench::sendFileOver(out, source);
  reader.join();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_FileTransfer256MiB(benchmark::State& state, const char* mode) {
  // The folder holds the source file and B's downloads.
  TransferFolder folder("ftb", kFileBytes, kSeed);
  TransferPair pair(mode, folder.downloads(), kWaitLimit);
  client::Client& a = *pair.a;
  client::Client& b = *pair.b;
  const std::string copyTarget = folder.path + "/copy.bin";
  int round = 0, downloads = 0;
  double up = 0, down = 0, again = 0, copy = 0;
  for (auto _ : state) {
    ++round;
    std::string id = client::newMessageID();
    auto t0 = Clock::now();
    Status s = a.files().SendFileWithID("bob", folder.source(), id);
    auto t1 = Clock::now();
    if (!s.ok()) state.SkipWithError(s.message().c_str());
    // The service checks the upload's digest before it offers the file, the
    // downloader the download's before it reports it received.
    if (!pair.available.wait(round)) state.SkipWithError("the upload was not offered");
    auto t2 = Clock::now();
    (void)b.files().DownloadFile(id);
    if (!pair.received.wait(++downloads))
      state.SkipWithError("the download was not received whole");
    auto t3 = Clock::now();
    state.PauseTiming();
    copy += plainTcpFileCopy(folder.source(), copyTarget);
    std::filesystem::remove(copyTarget);
    std::filesystem::remove_all(folder.downloads());
    const auto t4 = Clock::now();
    (void)b.files().DownloadFile(id);
    if (!pair.received.wait(++downloads)) state.SkipWithError("the second download was not whole");
    again += std::chrono::duration<double>(Clock::now() - t4).count();
    std::filesystem::remove_all(folder.downloads());
    state.ResumeTiming();
    up += std::chrono::duration<double>(t1 - t0).count();
    down += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count());
  }
  state.counters["upload MB/s"] = static_cast<double>(kFileBytes) * round / 1e6 / up;
  state.counters["download MB/s"] = static_cast<double>(kFileBytes) * round / 1e6 / down;
  state.counters["download again MB/s"] = static_cast<double>(kFileBytes) * round / 1e6 / again;
  state.counters["file copy MB/s"] = static_cast<double>(kFileBytes) * round / 1e6 / copy;
  state.counters["upload / file copy"] = copy / up;
  state.counters["download / file copy"] = copy / down;
  state.counters["download again / file copy"] = copy / again;
  state.counters["goal / file copy"] = 0.7;
}

void BM_PlainTcpCopy256MiB(benchmark::State& state) {
  const std::vector<uint8_t>& source = bytes();  // made before the clock runs
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = acceptor.local_endpoint().port();
  double total = 0;
  for (auto _ : state) {
    std::thread reader([&] {
      tcp::socket s(io);
      acceptor.accept(s);
      std::vector<uint8_t> buf(1 << 20);
      boost::system::error_code ec;
      size_t got = 0;
      while (got < kFileBytes && !ec) got += s.read_some(asio::buffer(buf), ec);
    });
    auto t0 = Clock::now();
    tcp::socket out(io);
    out.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(out, asio::buffer(source));
    reader.join();
    auto t1 = Clock::now();
    double secs = std::chrono::duration<double>(t1 - t0).count();
    total += secs;
    state.SetIterationTime(secs);
  }
  setRate(state, total / static_cast<double>(state.iterations()));
}

void BM_PlainTcpFileCopy256MiB(benchmark::State& state) {
  TransferFolder folder("ftb", kFileBytes, kSeed);
  const std::string target = folder.path + "/copy.bin";
  double total = 0;
  for (auto _ : state) {
    const double secs = plainTcpFileCopy(folder.source(), target);
    std::filesystem::remove(target);
    total += secs;
    state.SetIterationTime(secs);
  }
  setRate(state, total / static_cast<double>(state.iterations()));
}

BENCHMARK_CAPTURE(BM_FileTransfer256MiB, ws, "ws")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_FileTransfer256MiB, quic, "quic")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK(BM_PlainTcpCopy256MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PlainTcpFileCopy256MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
