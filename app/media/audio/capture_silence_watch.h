// CaptureSilenceWatch: notices when the microphone's encoded frames stay
// near empty (at most 2 bytes: the encoder found silence) for 50 frames in a
// row, which means the capture path very likely produces silence despite a
// live input, and when a fuller frame ends such a run.
//
// Thread safety: none; used on the capture engine's owner thread. Nothing
// here allocates.
#pragma once

#include <cstdint>

namespace kandro::media {

class CaptureSilenceWatch {
 public:
  static constexpr int64_t kNearEmptyPacketBytes = 2;
  static constexpr int64_t kWarningPackets = 50;

  static bool nearEmpty(int64_t packetBytes) { return packetBytes <= kNearEmptyPacketBytes; }

  // Counts one near-empty frame; true when it is the one that makes the run
  // long enough to warn about (once per run).
  bool countNearEmpty();
  // The near-empty frames in a row so far.
  int64_t run() const { return run_; }
  // The current run was warned about.
  bool warned() const { return warned_; }
  // A fuller frame, or the capture's end: the run is over.
  void reset();

 private:
  int64_t run_ = 0;
  bool warned_ = false;
};

}  // namespace kandro::media
