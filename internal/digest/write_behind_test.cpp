#include "internal/digest/write_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/digest/temp_file_test_support.h"

namespace kandro::digest {
namespace {

class WriteBehindTest : public testing::TempFileTest {
 protected:
  WriteBehindTest() : TempFileTest("kandro-write-behind-") {}
  std::vector<uint8_t> fileBytes() const {
    std::ifstream f(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  static std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    std::vector<uint8_t> out(n);
    std::mt19937 gen(seed);
    for (auto& b : out) b = static_cast<uint8_t>(gen());
    return out;
  }
};

// Pieces that shrink and grow (so that a recycled buffer holds more, or
// less, than the next piece), empty ones among them, and many more than can
// wait at once: the file and the digest are the stream in order.
TEST_F(WriteBehindTest, PiecesOfEverySizeStoreAndHashTheStreamInOrder) {
  const std::vector<uint8_t> bytes = randomBytes(6 * 1024 * 1024 + 333, 11);
  const size_t sizes[] = {1 << 20, 0, 17, 1 << 20, 3 << 20, 5, 65536, 0, 1, 200000};
  WriteBehind store(fd_);
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    const size_t n = std::min(sizes[i % std::size(sizes)], bytes.size() - at);
    store.append(std::span(bytes.data() + at, n));
    at += n;
    // The caller's buffer is free once append returns.
    if (i % 3 == 0) {
      ASSERT_TRUE(store.flush());
    }
  }
  EXPECT_EQ(store.hex(), sha256Hex(bytes));
  EXPECT_EQ(fileBytes(), bytes);
}

// A stream that goes on after bytes already stored: the digest covers them
// too. One that claims more stored bytes than the file holds has none.
TEST_F(WriteBehindTest, StoredStartIsHashedAndAShortOneFails) {
  const std::vector<uint8_t> bytes = randomBytes(3 * 1024 * 1024 + 5, 12);
  const size_t start = 2 * 1024 * 1024 + 1;
  ASSERT_EQ(::write(fd_, bytes.data(), start), static_cast<ssize_t>(start));
  {
    WriteBehind store(fd_, static_cast<int64_t>(start));
    store.append(std::span(bytes.data() + start, bytes.size() - start));
    EXPECT_EQ(store.hex(), sha256Hex(bytes));
  }
  EXPECT_EQ(fileBytes(), bytes);

  WriteBehind beyond(fd_, static_cast<int64_t>(bytes.size() + 1));
  beyond.append(std::span(bytes.data(), 10));
  EXPECT_FALSE(beyond.flush());
  EXPECT_EQ(beyond.hex(), "");
}

// A file that cannot be written: the stream fails, and no later piece makes
// the digest look whole again. Pieces left waiting are dropped on
// destruction.
TEST_F(WriteBehindTest, FailedWriteFailsTheStreamForGood) {
  const int readOnly = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  const std::vector<uint8_t> bytes = randomBytes(1 << 20, 13);
  {
    WriteBehind store(readOnly);
    store.append(bytes);
    EXPECT_FALSE(store.flush());
    store.append(bytes);
    EXPECT_EQ(store.hex(), "");
    for (int i = 0; i < 20; ++i) store.append(bytes);
  }
  ::close(readOnly);
  EXPECT_TRUE(fileBytes().empty());
  WriteBehind empty(fd_);
  EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace kandro::digest
