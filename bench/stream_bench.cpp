// Cost of one acknowledgement with a full window of chunks in flight.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "pkg/stream/window_controller.h"

namespace kandro::stream {
namespace {

// Sends `window` chunks, then acknowledges them all at once: one pass over
// every send time and the ring, the heaviest acknowledgement there is.
void BM_OnAckCoveringWindow(benchmark::State& state) {
  const int64_t window = state.range(0);
  auto wc = NewWindowController();
  wc->SetWindowSize(window);
  int64_t next = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < window; ++i) wc->MarkSent(next + i);
    next += window;
    benchmark::DoNotOptimize(wc->OnAck({.AckedUpTo = next - 1}));
  }
  state.SetItemsProcessed(state.iterations() * window);
}
BENCHMARK(BM_OnAckCoveringWindow)->Arg(16)->Arg(128);

// The common case: one chunk out, one acknowledgement back.
void BM_SendAndAckOneChunk(benchmark::State& state) {
  auto wc = NewWindowController();
  int64_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(wc->CanSend());
    wc->MarkSent(i);
    benchmark::DoNotOptimize(wc->OnAck({.AckedUpTo = i}));
    ++i;
  }
}
BENCHMARK(BM_SendAndAckOneChunk);

}  // namespace
}  // namespace kandro::stream
