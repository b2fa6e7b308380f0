#include "internal/digest/trailing_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/digest/temp_file_test_support.h"

namespace kandro::digest {
namespace {

class TrailingDigestTest : public testing::TempFileTest {
 protected:
  TrailingDigestTest() : TempFileTest("kandro-trailing-") {}
};

TEST_F(TrailingDigestTest, FileWrittenInPiecesHashesAsAWhole) {
  std::vector<uint8_t> bytes(5 * 1024 * 1024 + 77);
  std::mt19937 gen(7);
  for (auto& b : bytes) b = static_cast<uint8_t>(gen());
  // Pieces of every size, reported as they land, so that the hasher sometimes
  // waits for the writer and sometimes runs behind it.
  TrailingDigest trailing(fd_);
  size_t at = 0;
  for (size_t piece = 1; at < bytes.size(); piece = piece * 3 + 1) {
    const size_t n = std::min(piece % (3 << 20), bytes.size() - at);
    ASSERT_EQ(::write(fd_, bytes.data() + at, n), static_cast<ssize_t>(n));
    at += n;
    trailing.writtenUpTo(static_cast<int64_t>(at));
  }
  EXPECT_EQ(trailing.hex(), sha256Hex(bytes));
}

TEST_F(TrailingDigestTest, NothingWrittenIsTheEmptyDigestAndAShortFileNone) {
  {
    TrailingDigest trailing(fd_);
    EXPECT_EQ(trailing.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  }
  // More reported than the file holds: the digest cannot be trusted.
  ASSERT_EQ(::write(fd_, "abc", 3), 3);
  TrailingDigest trailing(fd_);
  trailing.writtenUpTo(10);
  EXPECT_EQ(trailing.hex(), "");
}

}  // namespace
}  // namespace kandro::digest
