// The frame record: the unit every transport carries, and its process-wide
// pool of records.
//
// A `Frame` is a plain value. Its payload either aliases someone else's buffer
// (what the decoders that avoid copies give) or owns its bytes; an aliasing
// payload is valid only while the buffer it points into lives, so a holder
// that keeps payload bytes past the owner's lifetime copies them first.
//
// Ownership: frames travel as `FramePtr` (or plain values). A `FramePtr`
// returns its record to the frame pool when it is destroyed or handed to
// `PutFrame`, cleared, so a record can neither leak nor be returned twice.
//
// Thread safety: `PayloadBytes` and `Frame` are values (distinct instances may
// be used from any thread; one instance is not synchronised). `GetFrame`,
// `PutFrame` and the deleter of `FramePtr` may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace kandro::frame {

using FrameType = uint16_t;

// Payload bytes: none, a view of another buffer, bytes of its own, or a
// share of a buffer that its maker hands out again once no payload holds it
// (a sender that fills one chunk after another). "No payload" and "an empty
// payload" are different states (`present()`). Copying an aliasing payload
// copies the view; copying an owned one copies the bytes; copying a shared one
// shares the buffer.
class PayloadBytes {
 public:
  // No payload.
  PayloadBytes() = default;

  // A payload that aliases `bytes`; the caller keeps the buffer alive.
  static PayloadBytes view(std::span<const uint8_t> bytes);
  // A payload that owns `bytes`.
  static PayloadBytes own(std::vector<uint8_t> bytes);
  // A payload with its own copy of `bytes`.
  static PayloadBytes copyOf(std::span<const uint8_t> bytes);
  // A payload with its own copy of a text (JSON bodies, for example).
  static PayloadBytes copyOf(std::string_view text);
  // A payload of the first `size` bytes of `buffer`, which it keeps alive;
  // whoever made the buffer must not change it while a payload holds it.
  static PayloadBytes shared(std::shared_ptr<const std::vector<uint8_t>> buffer, size_t size);

  std::span<const uint8_t> bytes() const {
    return kind_ == Kind::Owned ? std::span<const uint8_t>(owned_) : view_;
  }
  const uint8_t* data() const { return bytes().data(); }
  size_t size() const { return bytes().size(); }
  bool empty() const { return size() == 0; }
  // False only for "no payload".
  bool present() const { return kind_ != Kind::None; }
  // True when the bytes live as long as this payload (not a view).
  bool owned() const { return kind_ == Kind::Owned || kind_ == Kind::Shared; }
  // The bytes as text, for JSON payloads (a view into this payload).
  std::string_view text() const {
    auto b = bytes();
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }

  // Drops the payload (no bytes, no reference to the old buffer).
  void reset();

 private:
  enum class Kind : uint8_t { None, View, Owned, Shared };
  Kind kind_ = Kind::None;
  std::span<const uint8_t> view_;  // also the bytes of a shared buffer
  std::vector<uint8_t> owned_;
  std::shared_ptr<const std::vector<uint8_t>> shared_;
};

// Masks of the `Flags` byte.
inline constexpr uint8_t kPriorityMask = 0x1F;
inline constexpr uint8_t kDeliveryStatusMask = 0xE0;
// The persistent bit is also the top bit of the delivery status.
inline constexpr uint8_t kPersistentBit = 0x80;

struct Frame {
  FrameType Type = 0;
  uint8_t Flags = 0;
  uint8_t Ext = 0;
  uint32_t StreamID = 0;
  PayloadBytes Payload;

  // The low five bits of Flags.
  void SetPriority(uint8_t p) {
    Flags = static_cast<uint8_t>((Flags & kDeliveryStatusMask) | (p & kPriorityMask));
  }
  uint8_t GetPriority() const { return Flags & kPriorityMask; }
  // The top three bits of Flags, stored and read in place (not shifted): the
  // values are multiples of 32.
  void SetDeliveryStatus(uint8_t s) {
    Flags = static_cast<uint8_t>((Flags & kPriorityMask) | (s & kDeliveryStatusMask));
  }
  uint8_t GetDeliveryStatus() const { return Flags & kDeliveryStatusMask; }
  void SetPersistent(bool b) {
    Flags = b ? static_cast<uint8_t>(Flags | kPersistentBit)
              : static_cast<uint8_t>(Flags & ~kPersistentBit);
  }
  bool IsPersistent() const { return (Flags & kPersistentBit) != 0; }

  // Zeroes every field and drops the payload.
  void clear() { *this = Frame{}; }
};

// Deleter of pooled records: clears the record and puts it back in the frame
// pool (or frees it when the pool already holds enough idle records).
struct FrameRecycler {
  void operator()(Frame* f) const noexcept;
};

using FramePtr = std::unique_ptr<Frame, FrameRecycler>;

// An empty record from the frame pool (a new zeroed one when the pool is empty).
FramePtr GetFrame();
// Clears the record and returns it to the frame pool; an empty pointer does
// nothing. Equivalent to letting the pointer go out of scope.
void PutFrame(FramePtr f);

}  // namespace kandro::frame
