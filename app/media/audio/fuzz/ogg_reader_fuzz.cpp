// libFuzzer target over the voice-file reader. It may refuse any input but
// must not crash, hang or read out of bounds; what it returns must fit in
// what it was given.
//
// Build: configure with CMAKE_CXX_COMPILER=clang++-14 -DKANDRO_FUZZ=ON and run
// build/app/media/audio/ogg_reader_fuzz -max_total_time=60 app/media/audio/fuzz/corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/media/audio/ogg_opus_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kandro::media::OggOpusWriter;
  const auto read = OggOpusWriter::readPackets(std::span<const uint8_t>(data, size));
  if (!read) return 0;
  size_t total = 0;
  for (const auto& p : read->packets) total += p.size();
  if (total > size || read->preSkip < 0 || read->preSkip > 65535) std::abort();
  return 0;
}
