// Linked into a test program, runs all of its tests with the portable ML-KEM
// kernels, whatever this processor would pick.

#include <gtest/gtest.h>

#include "pkg/e2ee/primitives/mlkem_poly.h"

namespace kandro::e2ee::mlkem {
namespace {

class PortableKernels final : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(useKernels(Kernels::kPortable));
    ASSERT_EQ(activeKernels(), Kernels::kPortable);
  }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PortableKernels);

}  // namespace
}  // namespace kandro::e2ee::mlkem
