// Golden-table helpers for the record tests: a case encodes a record, compares
// the bytes with the expected JSON, decodes that JSON and compares the record.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/frame/json_record.h"

namespace kandro::frame::testing {

struct GoldenCase {
  std::string name{};
  std::function<void()> check;
};

template <typename T>
GoldenCase golden(std::string name, T record, std::string json) {
  return {std::move(name), [record = std::move(record), json = std::move(json)] {
            Result<std::string> encoded = encodeJson(record);
            ASSERT_TRUE(encoded.ok()) << encoded.error().message();
            EXPECT_EQ(*encoded, json);
            Result<T> decoded = decodeJson<T>(json);
            ASSERT_TRUE(decoded.ok()) << decoded.error().message();
            EXPECT_TRUE(*decoded == record) << "decoded record differs from the original";
          }};
}

// Decoding `json` gives `record` (inputs the encoder would not write itself).
template <typename T>
GoldenCase decodes(std::string name, std::string json, T record) {
  return {std::move(name), [record = std::move(record), json = std::move(json)] {
            Result<T> decoded = decodeJson<T>(json);
            ASSERT_TRUE(decoded.ok()) << decoded.error().message();
            EXPECT_TRUE(*decoded == record) << "decoded record differs from the expected one";
          }};
}

inline void runAll(const std::vector<GoldenCase>& cases) {
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

}  // namespace kandro::frame::testing
