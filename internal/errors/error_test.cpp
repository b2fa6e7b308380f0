#include "internal/errors/error.h"

#include <gtest/gtest.h>

#include "internal/errors/result.h"

namespace kandro {
namespace {

const Error ErrSample = errors::sentinel("sample: fixed failure");

class LimitError : public ErrorValue {
 public:
  explicit LimitError(int limit) : limit(limit) {}
  std::string message() const override { return fmt::format("limit {}", limit); }
  int limit;
};

TEST(Error, SuccessIsEmpty) {
  Status s;
  EXPECT_TRUE(s.ok());
  EXPECT_FALSE(s);
  EXPECT_EQ(s.message(), "");
  EXPECT_TRUE(errors::wrap(s, "ctx").ok());
  EXPECT_TRUE(errors::join({Error(), Error()}).ok());
  EXPECT_FALSE(errors::is(s, ErrSample));
}

TEST(Error, SentinelsCompareByIdentityNotText) {
  Error sameText = errors::make("sample: fixed failure");
  EXPECT_EQ(sameText.message(), ErrSample.message());
  EXPECT_FALSE(errors::is(sameText, ErrSample));
  EXPECT_TRUE(errors::is(ErrSample, ErrSample));
}

TEST(Error, WrapKeepsTheChain) {
  Error e1 = errors::wrap(ErrSample, "transport: dial");
  Error e2 = errors::wrapf(e1, "client: connect {}", 3);
  EXPECT_EQ(e2.message(), "client: connect 3: transport: dial: sample: fixed failure");
  EXPECT_TRUE(errors::is(e2, ErrSample));
  EXPECT_TRUE(errors::is(e2, e1));
  EXPECT_FALSE(errors::is(e1, e2));
}

TEST(Error, WithCausesMatchesEveryCause) {
  Error other = errors::make("library: too large");
  Error e = errors::withCauses(
      fmt::format("{} (max payload {} bytes): {}", ErrSample.message(), 1200, other.message()),
      {ErrSample, other});
  EXPECT_EQ(e.message(), "sample: fixed failure (max payload 1200 bytes): library: too large");
  EXPECT_TRUE(errors::is(e, ErrSample));
  EXPECT_TRUE(errors::is(e, other));
}

TEST(Error, JoinSkipsEmptyAndJoinsTextsByNewline) {
  Error inner = errors::make("dial tcp: refused");
  Error e = errors::join({ErrSample, Error(), inner});
  EXPECT_EQ(e.message(), "sample: fixed failure\ndial tcp: refused");
  EXPECT_TRUE(errors::is(e, ErrSample));
  EXPECT_TRUE(errors::is(e, inner));
}

TEST(Error, AsFindsTypedValueThroughWrapping) {
  Error limit(std::make_shared<LimitError>(42));
  Error e = errors::wrap(errors::join({ErrSample, limit}), "send");
  const LimitError* found = errors::as<LimitError>(e);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->limit, 42);
  EXPECT_EQ(errors::as<LimitError>(ErrSample), nullptr);
}

TEST(Result, HoldsValueOrError) {
  Result<int> good = 7;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  EXPECT_EQ(good.valueOr(1), 7);

  Result<int> bad = errors::wrap(ErrSample, "op");
  EXPECT_FALSE(bad.ok());
  EXPECT_TRUE(errors::is(bad.error(), ErrSample));
  EXPECT_EQ(bad.valueOr(1), 1);

  // Building a result from success is a fault that must not look like a value.
  Result<int> empty = Error();
  EXPECT_FALSE(empty.ok());
  EXPECT_TRUE(errors::is(empty.error(), errors::ErrEmptyResult));
}

}  // namespace
}  // namespace kandro
