// Linked into a test program, runs all of its tests with the HMAC and HKDF
// built on OpenSSL's SHA-256 block function, whatever this processor would
// pick.

#include <gtest/gtest.h>

#include "pkg/e2ee/crypto_util.h"

namespace kandro::e2ee {
namespace {

class PortableSha final : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(useShaKernels(ShaKernels::kOpenssl));
    ASSERT_EQ(activeShaKernels(), ShaKernels::kOpenssl);
  }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PortableSha);

}  // namespace
}  // namespace kandro::e2ee
