// The QUIC connection's buffer of received stream bytes with its reader
// behind by a backlog (0, 1 MiB, or half of the largest stream window): each
// iteration appends 64 KiB as packets bring it (1,452-byte pieces) and reads
// 64 KiB, as a record reader does. The baseline copies the same bytes in the
// same pieces into a plain buffer and out again, the two copies the buffer
// cannot avoid.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "sdk/transport/quic/stream_buffer.h"

namespace {

using kandro::transport::quic::StreamBuffer;

constexpr size_t kPiece = 1452;
constexpr size_t kRecord = 64 * 1024;

void BM_StreamBufferBehindBy(benchmark::State& state) {
  const auto backlog = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> piece(kPiece, 'p');
  std::vector<uint8_t> record(kRecord);
  StreamBuffer b;
  for (size_t n = 0; n < backlog; n += kPiece) b.append(piece.data(), kPiece);
  for (auto _ : state) {
    for (size_t n = 0; n < kRecord; n += kPiece)
      b.append(piece.data(), std::min(kPiece, kRecord - n));
    b.read(record);
    benchmark::DoNotOptimize(record.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRecord));
}
BENCHMARK(BM_StreamBufferBehindBy)->Arg(0)->Arg(1 << 20)->Arg(16 << 20);

void BM_CopyInAndOut(benchmark::State& state) {
  std::vector<uint8_t> piece(kPiece, 'p');
  std::vector<uint8_t> buf(kRecord);
  std::vector<uint8_t> record(kRecord);
  for (auto _ : state) {
    for (size_t n = 0; n < kRecord; n += kPiece) {
      std::memcpy(buf.data() + n, piece.data(), std::min(kPiece, kRecord - n));
    }
    benchmark::ClobberMemory();
    std::memcpy(record.data(), buf.data(), kRecord);
    benchmark::DoNotOptimize(record.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRecord));
}
BENCHMARK(BM_CopyInAndOut);

}  // namespace
