#include "app/media/audio/ogg_opus_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>

namespace kandro::media {

namespace {

constexpr uint8_t kHeaderFirst = 0x02;
constexpr uint8_t kHeaderPlain = 0x00;
constexpr uint8_t kHeaderLast = 0x04;

const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
      t[i] = r;
    }
    return t;
  }();
  return table;
}

void putLE(Bytes& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

size_t lacingCount(size_t len) { return len / 255 + 1; }

Status writeAll(int fd, const Bytes& page) {
  size_t done = 0;
  while (done < page.size()) {
    const ssize_t n = ::write(fd, page.data() + done, page.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errors::format("ogg opus writer: write page: {}", std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  return okStatus();
}

uint32_t drawSerial() {
  std::random_device rd;
  std::uniform_int_distribution<uint32_t> dist(1, 0xFFFFFFFFu);
  return dist(rd);
}

}  // namespace

uint32_t OggOpusWriter::crc(std::span<const uint8_t> bytes) {
  const auto& table = crcTable();
  uint32_t c = 0;
  for (uint8_t b : bytes) c = (c << 8) ^ table[((c >> 24) ^ b) & 0xFF];
  return c;
}

Bytes buildOggPage(std::span<const Bytes> packets, uint8_t headerType, int64_t granule,
                   uint32_t serial, uint32_t sequence) {
  Bytes lacing;
  size_t dataLen = 0;
  for (const Bytes& p : packets) {
    lacing.insert(lacing.end(), p.size() / 255, 255);
    lacing.push_back(static_cast<uint8_t>(p.size() % 255));
    dataLen += p.size();
  }
  Bytes page;
  page.reserve(27 + lacing.size() + dataLen);
  page.insert(page.end(), {'O', 'g', 'g', 'S', 0, headerType});
  putLE(page, static_cast<uint64_t>(granule), 8);
  putLE(page, serial, 4);
  putLE(page, sequence, 4);
  putLE(page, 0, 4);  // checksum, filled in below
  page.push_back(static_cast<uint8_t>(lacing.size()));
  page.insert(page.end(), lacing.begin(), lacing.end());
  for (const Bytes& p : packets) page.insert(page.end(), p.begin(), p.end());
  const uint32_t sum = OggOpusWriter::crc(page);
  for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<uint8_t>(sum >> (8 * i));
  return page;
}

Result<std::unique_ptr<OggOpusWriter>> OggOpusWriter::create(const std::filesystem::path& path,
                                                             int preSkip, int channels) {
  if (channels < 0 || channels > 255 || preSkip < 0 || preSkip > 65535) {
    return errors::make("ogg opus writer: channels or pre-skip out of range");
  }
  const uint32_t serial = drawSerial();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errors::format("ogg opus writer: open: {}", std::strerror(errno));
  std::unique_ptr<OggOpusWriter> w(new OggOpusWriter(fd, serial));

  Bytes head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, static_cast<uint8_t>(channels)};
  putLE(head, static_cast<uint64_t>(preSkip), 2);
  putLE(head, 48000, 4);
  putLE(head, 0, 2);
  head.push_back(0);
  Bytes tags = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
  putLE(tags, 6, 4);
  tags.insert(tags.end(), {'K', 'a', 'n', 'd', 'r', 'o'});
  putLE(tags, 0, 4);

  if (Status s = w->writePage(std::span(&head, 1), kHeaderFirst, 0); !s.ok()) return s;
  if (Status s = w->writePage(std::span(&tags, 1), kHeaderPlain, 0); !s.ok()) return s;
  return w;
}

OggOpusWriter::~OggOpusWriter() {
  if (fd_ >= 0) ::close(fd_);
}

Status OggOpusWriter::writePage(std::span<const Bytes> packets, uint8_t headerType,
                                int64_t granule) {
  const Bytes page = buildOggPage(packets, headerType, granule, serial_, sequence_);
  if (Status s = writeAll(fd_, page); !s.ok()) return s;
  ++sequence_;
  return okStatus();
}

Status OggOpusWriter::flushPending(uint8_t lastHeaderType) {
  // Normally one page; pages that kept failing may leave more packets pending
  // than 255 lacing values hold, and those go out on several pages.
  do {
    size_t count = 0, lacing = 0;
    while (count < pending_.size() && lacing + lacingCount(pending_[count].packet.size()) <= 255) {
      lacing += lacingCount(pending_[count].packet.size());
      ++count;
    }
    const bool last = count == pending_.size();
    std::vector<Bytes> packets;
    packets.reserve(count);
    for (size_t i = 0; i < count; ++i) packets.push_back(pending_[i].packet);
    const int64_t granule = count > 0 ? pending_[count - 1].granuleAfter : granule_;
    if (Status s = writePage(packets, last ? lastHeaderType : kHeaderPlain, granule); !s.ok()) {
      return s;
    }
    for (size_t i = 0; i < count; ++i) pendingBytes_ -= pending_[i].packet.size();
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  } while (!pending_.empty());
  return okStatus();
}

Status OggOpusWriter::append(std::span<const uint8_t> packet, int64_t samples) {
  if (fd_ < 0) return errors::make("ogg opus writer: append: file is closed");
  if (packet.size() > kMaxPacketBytes) {
    return errors::make("ogg opus writer: append: packet too large for one page");
  }
  granule_ += samples;
  samplesWritten_ += samples;
  pending_.push_back({Bytes(packet.begin(), packet.end()), granule_});
  pendingBytes_ += packet.size();
  if (pending_.size() >= kPacketsPerPage || pendingBytes_ >= kBytesPerPage) {
    return flushPending(kHeaderPlain);
  }
  return okStatus();
}

Status OggOpusWriter::finish() {
  if (fd_ < 0) return errors::make("ogg opus writer: finish: file is closed");
  if (Status s = flushPending(kHeaderLast); !s.ok()) return s;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return errors::format("ogg opus writer: close: {}", std::strerror(errno));
  return okStatus();
}

}  // namespace kandro::media
