// Batched UDP I/O for QUIC connections: the packets one flush of a
// connection writes are gathered in a PacketBatch and leave in one system
// call (sendmmsg), runs of equal-sized packets as one segmentation-offload
// send (UDP_SEGMENT) where the kernel has it; received datagrams are read up
// to kRecvBatch per system call (recvmmsg).
//
// Thread safety: none; each object belongs to the io thread of its socket.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace kandro::transport::quic {

using PacketView = std::span<const uint8_t>;

// Outgoing packets, each in a slot of its own, in the order they were written.
class PacketBatch {
 public:
  static constexpr size_t kSlotSize = 1500;
  static constexpr size_t kMaxPackets = 64;

  PacketBatch() : buf_(kSlotSize * kMaxPackets) { sizes_.reserve(kMaxPackets); }

  // Where the next packet is written (at most kSlotSize bytes); the same
  // slot until `commit`.
  uint8_t* slot() { return buf_.data() + sizes_.size() * kSlotSize; }
  // The next packet holds `n` bytes of its slot.
  void commit(size_t n) { sizes_.push_back(n); }
  bool full() const { return sizes_.size() == kMaxPackets; }
  bool empty() const { return sizes_.empty(); }
  size_t size() const { return sizes_.size(); }
  PacketView packet(size_t i) const { return {buf_.data() + i * kSlotSize, sizes_[i]}; }
  void clear() { sizes_.clear(); }

 private:
  std::vector<uint8_t> buf_;
  std::vector<size_t> sizes_;
};

// Sends batches on one UDP socket. A full send buffer is waited out; any
// other failure of a datagram drops it, as a lossy network would, and the
// first such error since the last `takeError` is kept.
class UdpSender {
 public:
  // The system call, replaceable by tests to fail on purpose.
  using SendCall = std::function<int(int fd, mmsghdr* msgs, unsigned n, int flags)>;

  explicit UdpSender(int fd, SendCall call = {});

  // `to` is null on a connected socket.
  void send(const PacketBatch& batch, const sockaddr* to, socklen_t toLen);
  // Whether runs of packets still go as one segmented send: false when the
  // kernel has no UDP_SEGMENT or a segmented send failed with EIO, EINVAL
  // or ENOPROTOOPT (the packets are then sent again one by one).
  bool segmentation() const { return gso_; }
  // The errno of the first dropped datagram since the last call; 0 if none.
  int takeError();

 private:
  struct Message;
  size_t group(const PacketBatch& batch, size_t first, bool gso) const;
  bool waitWritable() const;

  int fd_;
  SendCall call_;
  bool gso_ = false;
  int error_ = 0;
};

// Reads datagrams of one UDP socket, many per system call. Where the
// kernel coalesces received datagrams (UDP_GRO), a read takes up to
// kCoalescedSlots runs of them, each as large as UDP allows, and splits them
// into packets again; elsewhere it takes up to kRecvBatch datagrams.
class UdpReceiver {
 public:
  static constexpr size_t kRecvBatch = 64;
  static constexpr size_t kCoalescedSlots = 16;
  static constexpr size_t kMaxDatagram = 65536;
  // Without coalescing the first datagram of a read may be as large as UDP
  // allows; the others are at most kSlotSize bytes (every path we send on is
  // smaller), and a larger one among them is dropped.
  static constexpr size_t kSlotSize = 2048;
  // The socket's receive buffer asked for, in bytes.
  static constexpr int kReceiveBuffer = 4 << 20;

  // Asks the kernel for a receive buffer of kReceiveBuffer (as far as the
  // system allows) and to coalesce for this socket unless `coalesce` is
  // false.
  explicit UdpReceiver(int fd, bool coalesce = true);

  // Reads what the socket holds, without waiting: the number of packets
  // read, or -errno (-EAGAIN when there was nothing).
  int receive();
  // Whether the last read filled every slot: the socket may hold more.
  bool filled() const { return filled_; }
  bool coalescing() const { return gro_; }
  // The i-th packet of the last read, and its sender.
  PacketView packet(size_t i) const { return packets_[i].bytes; }
  const sockaddr_storage& from(size_t i) const { return from_[packets_[i].message]; }
  socklen_t fromLen(size_t i) const { return fromLen_[packets_[i].message]; }

 private:
  struct Packet {
    PacketView bytes;
    size_t message;
  };
  uint8_t* slot(size_t i) const;
  size_t slotSize(size_t i) const;

  const int fd_;
  bool gro_ = false;
  size_t slots_ = kRecvBatch;
  std::unique_ptr<uint8_t[]> buf_;
  std::vector<Packet> packets_;
  bool filled_ = false;
  std::array<sockaddr_storage, kRecvBatch> from_{};
  std::array<socklen_t, kRecvBatch> fromLen_{};
};

}  // namespace kandro::transport::quic
