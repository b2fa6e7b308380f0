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
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include <openssl/evp.h>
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

constexpr size_t kFileBytes = size_t{256} << 20;
constexpr int64_t kChunk = int64_t{1} << 20;

std::vector<uint8_t> payload() {
  std::vector<uint8_t> out(kFileBytes);
  std::mt19937_64 gen(256);
  for (size_t i = 0; i < out.size(); i += 8) {
    uint64_t v = gen();
    std::memcpy(out.data() + i, &v, std::min<size_t>(8, out.size() - i));
  }
  return out;
}

const std::vector<uint8_t>& bytes() {
  static const std::vector<uint8_t> b = payload();
  return b;
}

// A temporary folder with the source file and B's downloads.
struct Folder {
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kandro-ftb-XXXXXX").string();
    path = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    std::ofstream f(path + "/big.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes().data()),
            static_cast<std::streamsize>(kFileBytes));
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
    return cv.wait_for(lk, std::chrono::minutes(5), [&] { return count >= n; });
  }
  std::mutex mu;
  std::condition_variable cv;
  int count = 0;
};

void setRate(benchmark::State& state, double seconds) {
  state.counters["MB/s"] = static_cast<double>(kFileBytes) / 1e6 / seconds;
}

void BM_FileTransfer256MiB(benchmark::State& state, const char* mode) {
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
  int round = 0, downloads = 0;
  double up = 0, down = 0, again = 0;
  for (auto _ : state) {
    ++round;
    std::string id = client::newMessageID();
    auto t0 = Clock::now();
    Status s = a->files().SendFileWithID("bob", folder.path + "/big.bin", id);
    auto t1 = Clock::now();
    if (!s.ok()) state.SkipWithError(s.message().c_str());
    // The service checks the upload's digest before it offers the file, the
    // downloader the download's before it reports it received.
    if (!available.wait(round)) state.SkipWithError("the upload was not offered");
    auto t2 = Clock::now();
    (void)b->files().DownloadFile(id);
    if (!received.wait(++downloads)) state.SkipWithError("the download was not received whole");
    auto t3 = Clock::now();
    std::filesystem::remove_all(folder.path + "/in");
    state.PauseTiming();
    const auto t4 = Clock::now();
    (void)b->files().DownloadFile(id);
    if (!received.wait(++downloads)) state.SkipWithError("the second download was not whole");
    again += std::chrono::duration<double>(Clock::now() - t4).count();
    std::filesystem::remove_all(folder.path + "/in");
    state.ResumeTiming();
    up += std::chrono::duration<double>(t1 - t0).count();
    down += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count());
  }
  state.counters["upload MB/s"] = static_cast<double>(kFileBytes) * round / 1e6 / up;
  state.counters["download MB/s"] = static_cast<double>(kFileBytes) * round / 1e6 / down;
  state.counters["download again MB/s"] = static_cast<double>(kFileBytes) * round / 1e6 / again;
  (void)a->Close();
  (void)b->Close();
}

void BM_PlainTcpCopy256MiB(benchmark::State& state) {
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
    asio::write(out, asio::buffer(bytes()));
    reader.join();
    auto t1 = Clock::now();
    double secs = std::chrono::duration<double>(t1 - t0).count();
    total += secs;
    state.SetIterationTime(secs);
  }
  setRate(state, total / static_cast<double>(state.iterations()));
}

// The file copied over plain TCP as a file transfer does it at the least: the
// sender reads it from its file in chunks and writes them to the socket, the
// receiver writes what arrives to a fresh file and hashes it.
void BM_PlainTcpFileCopy256MiB(benchmark::State& state) {
  Folder folder;
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = acceptor.local_endpoint().port();
  const std::string target = folder.path + "/copy.bin";
  double total = 0;
  for (auto _ : state) {
    std::thread reader([&] {
      tcp::socket s(io);
      acceptor.accept(s);
      std::vector<uint8_t> buf(kChunk);
      int fd = ::open(target.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
      EVP_MD_CTX* md = EVP_MD_CTX_new();
      EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
      boost::system::error_code ec;
      size_t got = 0;
      while (got < kFileBytes && !ec) {
        size_t n = s.read_some(asio::buffer(buf), ec);
        if (::pwrite(fd, buf.data(), n, static_cast<off_t>(got)) != static_cast<ssize_t>(n)) break;
        EVP_DigestUpdate(md, buf.data(), n);
        got += n;
      }
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned len = 0;
      EVP_DigestFinal_ex(md, digest, &len);
      EVP_MD_CTX_free(md);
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
    auto t1 = Clock::now();
    std::filesystem::remove(target);
    double secs = std::chrono::duration<double>(t1 - t0).count();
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
