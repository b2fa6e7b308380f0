#pragma once

// A test's own file in the temporary folder, open for reading and writing,
// removed when the test ends.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace kandro::digest::testing {

class TempFileTest : public ::testing::Test {
 protected:
  explicit TempFileTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    path_ =
        (std::filesystem::temp_directory_path() / (prefix_ + std::to_string(::getpid()) + ".bin"))
            .string();
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    std::filesystem::remove(path_);
  }
  std::string prefix_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace kandro::digest::testing
