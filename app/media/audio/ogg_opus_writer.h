// Ogg Opus voice files: one logical Ogg stream carrying one Opus stream.
//
// OggOpusWriter writes a file packet by packet: an identification header
// page, a comment header page without comments, audio pages of whole packets
// (up to 50 packets, or sooner once 4000 bytes are pending), and a final
// end-of-stream page. readPackets turns a file's bytes back into the audio
// packets, the pre-skip and the last granule position.
//
// Thread safety: a writer is used by one thread or serial queue at a time.
// readPackets is a pure function and may run on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "internal/errors/result.h"

namespace kandro::media {

using Bytes = std::vector<uint8_t>;

class OggOpusWriter {
 public:
  static constexpr size_t kPacketsPerPage = 50;
  static constexpr size_t kBytesPerPage = 4000;
  // The longest packet that fits one page (255 lacing values) whole.
  static constexpr size_t kMaxPacketBytes = 255 * 255 - 1;

  // Creates (or replaces) the file and writes both header pages. channels
  // must lie in 0..255 and preSkip in 0..65535.
  static Result<std::unique_ptr<OggOpusWriter>> create(const std::filesystem::path& path,
                                                       int preSkip, int channels);
  ~OggOpusWriter();
  OggOpusWriter(const OggOpusWriter&) = delete;
  OggOpusWriter& operator=(const OggOpusWriter&) = delete;

  // Adds one packet holding `samples` samples at 48 kHz. When a page is due
  // and its write fails, the error comes back and the packets stay pending
  // for the next page.
  Status append(std::span<const uint8_t> packet, int64_t samples);
  // Writes the end-of-stream page with what is pending and closes the file.
  // No call follows a successful finish().
  Status finish();

  int64_t samplesWritten() const { return samplesWritten_; }
  uint32_t serial() const { return serial_; }

  struct Contents {
    int preSkip = 0;
    std::vector<Bytes> packets;
    int64_t lastGranule = 0;
  };
  // Inputs above this size are refused without being walked.
  static constexpr size_t kMaxReadBytes = 64u << 20;
  // Nothing for a malformed input or one above kMaxReadBytes.
  static std::optional<Contents> readPackets(std::span<const uint8_t> bytes);

  // The Ogg page checksum: CRC-32, polynomial 0x04C11DB7, MSB first, initial
  // value 0, no final XOR.
  static uint32_t crc(std::span<const uint8_t> bytes);

 private:
  struct Pending {
    Bytes packet;
    int64_t granuleAfter;
  };
  OggOpusWriter(int fd, uint32_t serial) : fd_(fd), serial_(serial) {}
  // Writes packets [0, count) of pending_ as pages: as many as fit 255
  // lacing values per page; the last page gets `lastHeaderType`. Pages
  // written leave pending_; on a failed write the rest stays.
  Status flushPending(uint8_t lastHeaderType);
  Status writePage(std::span<const Bytes> packets, uint8_t headerType, int64_t granule);

  int fd_;
  uint32_t serial_;
  uint32_t sequence_ = 0;
  int64_t granule_ = 0;
  std::vector<Pending> pending_;
  size_t pendingBytes_ = 0;
  int64_t samplesWritten_ = 0;
};

// The page bytes of `packets` (layout and checksum filled in); exposed for the
// writer's tests and the fuzz target's seeds.
Bytes buildOggPage(std::span<const Bytes> packets, uint8_t headerType, int64_t granule,
                   uint32_t serial, uint32_t sequence);

}  // namespace kandro::media
