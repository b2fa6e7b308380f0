#include "pkg/e2ee/open_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/errors/result.h"

namespace kandro::e2ee {
namespace {

// What a faulty decoder could throw on crafted input: each one reaches the
// caller as a refused input.
TEST(OpenGuard, AnyThrowBecomesMalformed) {
  const std::vector<std::pair<std::string, std::function<void()>>> faults = {
      {"range", [] { (void)std::vector<int>{}.at(3); }},
      {"length", [] { throw std::length_error("reversed range"); }},
      {"json type", [] { (void)nlohmann::json::parse("[1]").at("k").get<std::string>(); }},
      {"json parse", [] { (void)nlohmann::json::parse("{"); }},
      {"allocation", [] { throw std::bad_alloc(); }},
      {"not an exception", [] { throw 7; }},
  };
  for (const auto& [name, fault] : faults) {
    SCOPED_TRACE(name);
    Result<int> r = openGuarded([&]() -> Result<int> {
      fault();
      return 1;
    });
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), ErrMalformed));
  }
}

TEST(OpenGuard, PassesResultsAndErrorsThrough) {
  Result<std::string> opened =
      openGuarded([]() -> Result<std::string> { return std::string("plain"); });
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*opened, "plain");
  Status refused = openGuarded([]() -> Status { return ErrBadSignature; });
  EXPECT_TRUE(errors::is(refused, ErrBadSignature));
}

}  // namespace
}  // namespace kandro::e2ee
