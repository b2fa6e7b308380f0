#include "internal/digest/sha256.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kandro::digest {
namespace {

// FIPS 180-2 examples and the empty message.
struct Vector {
  const char* name;
  std::string text;
  const char* hex;
};

const std::array<Vector, 3> kVectors{{
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
}};

TEST(Sha256Test, KnownDigestsWholeAndFedInPieces) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(sha256Hex(v.text), v.hex);
    // Fed a byte at a time, with a look at the digest half-way: looking does
    // not end the running state.
    Sha256Hasher h;
    for (size_t i = 0; i < v.text.size(); ++i) {
      h.update(std::span(reinterpret_cast<const uint8_t*>(v.text.data()) + i, 1));
      if (i == v.text.size() / 2) {
        EXPECT_EQ(h.hexDigest(), sha256Hex(v.text.substr(0, i + 1)));
      }
    }
    EXPECT_EQ(h.hexDigest(), v.hex);
  }
}

TEST(Sha256Test, FileDigestGivesTheSizeAndNothingForAMissingFile) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("kandro-sha256-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string bytes(3 * 1024 * 1024 + 5, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  std::ofstream(dir / "f.bin", std::ios::binary) << bytes;
  int64_t size = -1;
  EXPECT_EQ(fileSHA256((dir / "f.bin").string(), size), sha256Hex(bytes));
  EXPECT_EQ(size, static_cast<int64_t>(bytes.size()));
  // A file that is not there has no digest, not the empty file's.
  EXPECT_EQ(fileSHA256((dir / "missing.bin").string(), size), "");
  EXPECT_EQ(size, 0);
  // Nor has a folder, which opens but cannot be read.
  EXPECT_EQ(fileSHA256(dir.string(), size), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kandro::digest
