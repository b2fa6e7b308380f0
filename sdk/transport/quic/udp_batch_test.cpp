// Batched UDP I/O over real loopback sockets: every packet of a batch
// arrives whole and in order whether runs of them were segmented by the
// kernel or sent one by one, a failing segmented send falls back, and a read
// drops what is no QUIC packet.
#include "sdk/transport/quic/udp_batch.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kandro::transport::quic {
namespace {

// A connected pair of loopback UDP sockets.
struct SocketPair {
  SocketPair() {
    for (int& fd : fds) fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    std::array<sockaddr_in, 2> addrs{};
    for (size_t i = 0; i < 2; ++i) {
      addrs[i].sin_family = AF_INET;
      addrs[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const int big = 4 << 20;
      ::setsockopt(fds[i], SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
      ::bind(fds[i], reinterpret_cast<sockaddr*>(&addrs[i]), sizeof(addrs[i]));
      socklen_t len = sizeof(addrs[i]);
      ::getsockname(fds[i], reinterpret_cast<sockaddr*>(&addrs[i]), &len);
    }
    ::connect(fds[0], reinterpret_cast<sockaddr*>(&addrs[1]), sizeof(addrs[1]));
    receiverAddr = addrs[1];
  }
  ~SocketPair() {
    for (int fd : fds) ::close(fd);
  }
  int sender() const { return fds[0]; }
  int receiver() const { return fds[1]; }

  std::array<int, 2> fds{};
  sockaddr_in receiverAddr{};
};

// Like sendmmsg, but a segmented message fails with `err`: the messages
// before it are sent, as the kernel does. Counts the refusals.
int sendUntilSegmented(int fd, mmsghdr* msgs, unsigned n, int flags, int err, int& refusals) {
  for (unsigned i = 0; i < n; ++i) {
    if (msgs[i].msg_hdr.msg_controllen == 0) continue;
    if (i > 0) return ::sendmmsg(fd, msgs, i, flags);
    ++refusals;
    errno = err;
    return -1;
  }
  return ::sendmmsg(fd, msgs, n, flags);
}

// Packet i of a batch: `sizes[i]` bytes, each byte i + its position.
PacketBatch batchOf(const std::vector<size_t>& sizes) {
  PacketBatch b;
  for (size_t i = 0; i < sizes.size(); ++i) {
    for (size_t k = 0; k < sizes[i]; ++k) b.slot()[k] = static_cast<uint8_t>(i * 7 + k);
    b.commit(sizes[i]);
  }
  return b;
}

// Reads until `want` packets came or nothing more comes for a second.
std::vector<std::vector<uint8_t>> receiveAll(UdpReceiver& r, int fd, size_t want) {
  std::vector<std::vector<uint8_t>> got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) break;
    const int n = r.receive();
    for (int i = 0; i < n; ++i) {
      const PacketView v = r.packet(static_cast<size_t>(i));
      got.emplace_back(v.begin(), v.end());
    }
  }
  return got;
}

void expectDelivered(const PacketBatch& sent, const std::vector<std::vector<uint8_t>>& got) {
  ASSERT_EQ(got.size(), sent.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const PacketView want = sent.packet(i);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got[i].begin(), got[i].end()));
  }
}

// The runs a segmented send must keep apart: a shorter packet ends a run,
// a longer one starts a new one, and a long run of full packets is split.
struct BatchCase {
  const char* name;
  std::vector<size_t> sizes;
};

std::vector<BatchCase> batchCases() {
  std::vector<size_t> mixed = {1452, 1452, 1452, 300, 1452, 1452, 80, 80, 1452, 1200, 1452};
  return {
      {"one packet", {1452}},
      {"a full batch of full packets", std::vector<size_t>(PacketBatch::kMaxPackets, 1452)},
      {"short packets between full ones", mixed},
      {"growing sizes", {60, 700, 1452, 1452}},
      {"equal short packets", {90, 90, 90, 90, 40}},
  };
}

// Both ways of sending, to both ways of reading: coalesced runs are split
// into their packets again.
TEST(UdpBatch, EveryPacketArrivesWholeAndInOrder) {
  for (const bool coalesce : {true, false}) {
    for (const bool forceSingles : {false, true}) {
      for (const auto& c : batchCases()) {
        SCOPED_TRACE(std::string(c.name) + (forceSingles ? ", one by one" : "") +
                     (coalesce ? "" : ", read apart"));
        SocketPair s;
        UdpReceiver r(s.receiver(), coalesce);
        int refusals = 0;
        UdpSender sender(s.sender(), [&](int fd, mmsghdr* msgs, unsigned n, int flags) {
          if (!forceSingles) return ::sendmmsg(fd, msgs, n, flags);
          return sendUntilSegmented(fd, msgs, n, flags, EIO, refusals);
        });
        const bool segmenting = sender.segmentation();
        const PacketBatch batch = batchOf(c.sizes);
        sender.send(batch, nullptr, 0);
        expectDelivered(batch, receiveAll(r, s.receiver(), batch.size()));
        EXPECT_EQ(sender.takeError(), 0);
        // Runs the kernel accepts: it never refused one.
        if (!forceSingles) {
          EXPECT_EQ(sender.segmentation(), segmenting);
        }
      }
    }
  }
}

// A segmented send the kernel or the device refuses is sent again one
// packet at a time, and later batches are no longer segmented.
TEST(UdpBatch, RefusedSegmentationFallsBackToSinglePackets) {
  for (const int err : {EIO, EINVAL, ENOPROTOOPT}) {
    SCOPED_TRACE(std::strerror(err));
    SocketPair s;
    UdpReceiver r(s.receiver());
    int segmentedCalls = 0;
    UdpSender sender(s.sender(), [&](int fd, mmsghdr* msgs, unsigned n, int flags) {
      return sendUntilSegmented(fd, msgs, n, flags, err, segmentedCalls);
    });
    if (!sender.segmentation()) GTEST_SKIP() << "no UDP segmentation in this kernel";
    // A short packet first: the refused run is not the first message.
    std::vector<size_t> sizes(10, 1452);
    sizes.insert(sizes.begin(), 100);
    const PacketBatch batch = batchOf(sizes);
    sender.send(batch, nullptr, 0);
    expectDelivered(batch, receiveAll(r, s.receiver(), batch.size()));
    EXPECT_FALSE(sender.segmentation());
    EXPECT_EQ(segmentedCalls, 1);
    sender.send(batch, nullptr, 0);
    expectDelivered(batch, receiveAll(r, s.receiver(), batch.size()));
    EXPECT_EQ(segmentedCalls, 1);
    EXPECT_EQ(sender.takeError(), 0);
  }
}

// Other failures: a full send buffer is waited out and nothing is lost; a
// datagram the network refuses is dropped alone and its error kept once.
TEST(UdpBatch, FailedSendsLoseOnlyTheRefusedDatagram) {
  struct Case {
    const char* name;
    int err;
    size_t lost;  // leading packets of the batch that never arrive
  };
  const std::array cases{
      Case{"full send buffer", EAGAIN, 0},
      Case{"interrupted", EINTR, 0},
      Case{"refused", ECONNREFUSED, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair s;
    UdpReceiver r(s.receiver());
    bool failedOnce = false;
    UdpSender sender(s.sender(), [&](int fd, mmsghdr* msgs, unsigned n, int flags) {
      if (!failedOnce) {
        failedOnce = true;
        errno = c.err;
        return -1;
      }
      return ::sendmmsg(fd, msgs, n, flags);
    });
    // Sizes that never share a segmented run: each packet is one message.
    const PacketBatch batch = batchOf({100, 200, 300, 400});
    sender.send(batch, nullptr, 0);
    const auto got = receiveAll(r, s.receiver(), batch.size() - c.lost);
    ASSERT_EQ(got.size(), batch.size() - c.lost);
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].size(), batch.packet(i + c.lost).size());
    EXPECT_EQ(sender.takeError(), c.lost ? c.err : 0);
    EXPECT_EQ(sender.takeError(), 0);
  }
}

// Unconnected sends name their receiver; the receiver learns the sender.
TEST(UdpBatch, UnconnectedSendsReachTheNamedPeer) {
  SocketPair s;
  const int unconnected = ::socket(AF_INET, SOCK_DGRAM, 0);
  UdpSender sender(unconnected);
  UdpReceiver r(s.receiver());
  const PacketBatch batch = batchOf({1452, 1452, 500});
  sender.send(batch, reinterpret_cast<const sockaddr*>(&s.receiverAddr), sizeof(s.receiverAddr));
  pollfd p{s.receiver(), POLLIN, 0};
  ASSERT_GT(::poll(&p, 1, 1000), 0);
  const int n = r.receive();
  ASSERT_GE(n, 1);
  sockaddr_in local{};
  socklen_t len = sizeof(local);
  ::getsockname(unconnected, reinterpret_cast<sockaddr*>(&local), &len);
  const auto& from = reinterpret_cast<const sockaddr_in&>(r.from(0));
  EXPECT_EQ(r.fromLen(0), sizeof(sockaddr_in));
  EXPECT_EQ(from.sin_port, local.sin_port);
  ::close(unconnected);
}

// Empty datagrams are no QUIC packets: they are dropped and the rest keep
// their order. Without coalescing, a datagram larger than a read's later
// slots is dropped too; the first datagram of a read may be large.
TEST(UdpBatch, ReadDropsEmptyAndOversizedDatagrams) {
  SocketPair s;
  UdpReceiver r(s.receiver(), false);
  const std::vector<size_t> sent = {3000, 100, 0, UdpReceiver::kSlotSize + 1, 200};
  for (size_t n : sent) {
    std::vector<uint8_t> d(n, static_cast<uint8_t>(n));
    ASSERT_EQ(::send(s.sender(), d.data(), d.size(), 0), static_cast<ssize_t>(n));
  }
  pollfd p{s.receiver(), POLLIN, 0};
  ASSERT_GT(::poll(&p, 1, 1000), 0);
  const int n = r.receive();
  ASSERT_EQ(n, 3);
  const std::array<size_t, 3> want = {3000, 100, 200};
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    const PacketView v = r.packet(i);
    ASSERT_EQ(v.size(), want[i]);
    EXPECT_EQ(v[0], static_cast<uint8_t>(want[i]));
    EXPECT_EQ(v[v.size() - 1], static_cast<uint8_t>(want[i]));
  }
  EXPECT_EQ(r.receive(), -EAGAIN);
}

}  // namespace
}  // namespace kandro::transport::quic
