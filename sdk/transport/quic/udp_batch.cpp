#include "sdk/transport/quic/udp_batch.h"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kandro::transport::quic {

namespace {

// The kernel segments at most this many packets of one send, and the whole
// run must fit one UDP datagram.
constexpr size_t kMaxSegments = 64;
constexpr size_t kMaxRunBytes = 65000;
// How long a full send buffer is waited out before the rest of a batch is
// dropped.
constexpr int kWritableWaitMs = 1000;

int systemSend(int fd, mmsghdr* msgs, unsigned n, int flags) {
  return ::sendmmsg(fd, msgs, n, flags);
}

bool segmentationFailure(int err) { return err == EIO || err == EINVAL || err == ENOPROTOOPT; }

}  // namespace

// One message of a send: a run of packets, segmented when there are several.
struct UdpSender::Message {
  size_t packets = 0;
  alignas(cmsghdr) std::array<uint8_t, CMSG_SPACE(sizeof(uint16_t))> control{};
};

UdpSender::UdpSender(int fd, SendCall call)
    : fd_(fd), call_(call ? std::move(call) : SendCall(systemSend)) {
  // A socket-wide segment size of 0 segments nothing by itself; the call
  // only tells whether the kernel knows the option.
  int zero = 0;
  gso_ = ::setsockopt(fd_, IPPROTO_UDP, UDP_SEGMENT, &zero, sizeof(zero)) == 0;
}

int UdpSender::takeError() { return std::exchange(error_, 0); }

size_t UdpSender::group(const PacketBatch& batch, size_t first, bool gso) const {
  if (!gso) return 1;
  // Every segment but the last has the segment size; the last may be
  // shorter.
  const size_t seg = batch.packet(first).size();
  const size_t most = std::min(kMaxSegments, kMaxRunBytes / std::max<size_t>(seg, 1));
  size_t count = 1;
  while (first + count < batch.size() && count < most) {
    const size_t next = batch.packet(first + count).size();
    if (next > seg) break;
    ++count;
    if (next < seg) break;
  }
  return count;
}

bool UdpSender::waitWritable() const {
  pollfd p{fd_, POLLOUT, 0};
  return ::poll(&p, 1, kWritableWaitMs) > 0;
}

void UdpSender::send(const PacketBatch& batch, const sockaddr* to, socklen_t toLen) {
  std::array<iovec, PacketBatch::kMaxPackets> iovs;
  std::array<mmsghdr, PacketBatch::kMaxPackets> msgs;
  std::array<Message, PacketBatch::kMaxPackets> meta;
  for (size_t i = 0; i < batch.size(); ++i) {
    const PacketView p = batch.packet(i);
    iovs[i] = iovec{const_cast<uint8_t*>(p.data()), p.size()};
  }
  size_t next = 0;  // the first packet not yet sent or dropped
  while (next < batch.size()) {
    size_t count = 0;
    for (size_t p = next; p < batch.size(); p += meta[count++].packets) {
      Message& m = meta[count];
      m.packets = group(batch, p, gso_);
      msgs[count] = mmsghdr{};
      msghdr& h = msgs[count].msg_hdr;
      h.msg_name = const_cast<sockaddr*>(to);
      h.msg_namelen = to ? toLen : 0;
      h.msg_iov = &iovs[p];
      h.msg_iovlen = m.packets;
      if (m.packets > 1) {
        h.msg_control = m.control.data();
        h.msg_controllen = m.control.size();
        cmsghdr* c = CMSG_FIRSTHDR(&h);
        c->cmsg_level = IPPROTO_UDP;
        c->cmsg_type = UDP_SEGMENT;
        c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
        const auto seg = static_cast<uint16_t>(batch.packet(p).size());
        std::memcpy(CMSG_DATA(c), &seg, sizeof(seg));
      }
    }
    const int sent = call_(fd_, msgs.data(), static_cast<unsigned>(count), MSG_DONTWAIT);
    if (sent > 0) {
      for (int m = 0; m < sent; ++m) next += meta[static_cast<size_t>(m)].packets;
      continue;
    }
    const int err = sent < 0 ? errno : EIO;
    if (sent < 0 && err == EINTR) continue;
    if (sent < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
      if (waitWritable()) continue;
    } else if (sent < 0 && meta[0].packets > 1 && segmentationFailure(err)) {
      // The kernel or the device cannot segment: the same packets go one by
      // one from now on.
      gso_ = false;
      continue;
    }
    if (error_ == 0) error_ = err;
    next += meta[0].packets;
  }
}

UdpReceiver::UdpReceiver(int fd, bool coalesce) : fd_(fd) {
  // A burst larger than the default receive buffer (about 200 KiB) is lost
  // in the kernel, and each loss halves the sender's rate; the system's
  // limit caps what is granted.
  int want = kReceiveBuffer;
  int current = 0;
  socklen_t len = sizeof(current);
  if (::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &current, &len) == 0 && current < want) {
    (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &want, sizeof(want));
  }
  int on = 1;
  gro_ = coalesce && ::setsockopt(fd_, IPPROTO_UDP, UDP_GRO, &on, sizeof(on)) == 0;
  slots_ = gro_ ? kCoalescedSlots : kRecvBatch;
  // Left uninitialised: pages no datagram reached are never touched.
  buf_.reset(new uint8_t[gro_ ? kCoalescedSlots * kMaxDatagram
                              : kMaxDatagram + (kRecvBatch - 1) * kSlotSize]);
  packets_.reserve(kRecvBatch);
}

uint8_t* UdpReceiver::slot(size_t i) const {
  if (gro_) return buf_.get() + i * kMaxDatagram;
  return i == 0 ? buf_.get() : buf_.get() + kMaxDatagram + (i - 1) * kSlotSize;
}

size_t UdpReceiver::slotSize(size_t i) const { return gro_ || i == 0 ? kMaxDatagram : kSlotSize; }

int UdpReceiver::receive() {
  std::array<iovec, kRecvBatch> iovs;
  std::array<mmsghdr, kRecvBatch> msgs{};
  alignas(cmsghdr) std::array<std::array<uint8_t, CMSG_SPACE(sizeof(int))>, kCoalescedSlots> ctl;
  for (size_t i = 0; i < slots_; ++i) {
    iovs[i] = iovec{slot(i), slotSize(i)};
    msghdr& h = msgs[i].msg_hdr;
    h.msg_iov = &iovs[i];
    h.msg_iovlen = 1;
    h.msg_name = &from_[i];
    h.msg_namelen = sizeof(sockaddr_storage);
    if (gro_) {
      h.msg_control = ctl[i].data();
      h.msg_controllen = ctl[i].size();
    }
  }
  packets_.clear();
  filled_ = false;
  int n;
  do {
    n = ::recvmmsg(fd_, msgs.data(), static_cast<unsigned>(slots_), MSG_DONTWAIT, nullptr);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -errno;
  filled_ = static_cast<size_t>(n) == slots_;
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
    const msghdr& h = msgs[i].msg_hdr;
    fromLen_[i] = h.msg_namelen;
    // Truncated and empty datagrams are no QUIC packets: they are dropped.
    const size_t len = msgs[i].msg_len;
    if (len == 0 || (h.msg_flags & MSG_TRUNC) != 0) continue;
    // A coalesced run: packets of `seg` bytes, the last one maybe shorter.
    size_t seg = len;
    for (const cmsghdr* c = CMSG_FIRSTHDR(&h); gro_ && c != nullptr;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&h), const_cast<cmsghdr*>(c))) {
      if (c->cmsg_level == IPPROTO_UDP && c->cmsg_type == UDP_GRO) {
        int size = 0;
        std::memcpy(&size, CMSG_DATA(c), sizeof(size));
        if (size > 0) seg = static_cast<size_t>(size);
      }
    }
    for (size_t off = 0; off < len; off += seg) {
      packets_.push_back({PacketView(slot(i) + off, std::min(seg, len - off)), i});
    }
  }
  return static_cast<int>(packets_.size());
}

}  // namespace kandro::transport::quic
