// Devices and helpers for the packet tests of this folder. Test-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee::testing {

// One device of one account: its id, signing key and KEM key, made from
// seeds derived from `n` so that runs repeat.
struct TestDevice {
  std::string user;
  Bytes id;
  SigningKey sig;
  KEMKey kem;

  Recipient recipient() const { return Recipient{user, id, kem.Public()}; }
};

inline TestDevice makeDevice(const std::string& user, uint8_t n) {
  auto sig = SigningKeyFromSeed(std::vector<uint8_t>(32, static_cast<uint8_t>(0x40 + n)));
  auto kem = KEMKeyFromBytes(std::vector<uint8_t>(32, static_cast<uint8_t>(0x80 + n)));
  EXPECT_TRUE(sig.ok() && kem.ok());
  return TestDevice{user, Bytes(std::vector<uint8_t>(8, n)), *sig, *kem};
}

// `count` recipients that all use `device`'s KEM key under distinct user and
// device ids, for the batching tests: recipient i is user "u<i>" with device
// id i (big-endian in 8 bytes).
inline std::vector<Recipient> manyRecipients(const TestDevice& device, size_t count) {
  std::vector<Recipient> out;
  const Bytes kem = device.kem.Public();
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint8_t> id(8, 0);
    id[6] = static_cast<uint8_t>(i >> 8);
    id[7] = static_cast<uint8_t>(i);
    out.push_back(Recipient{"u" + std::to_string(i), Bytes(std::move(id)), kem});
  }
  return out;
}

// Success only when `err` is (or wraps) `want`; the message names both.
inline ::testing::AssertionResult failsWith(const Error& err, const Error& want) {
  if (errors::is(err, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got \"" << err.message() << "\", want \"" << want.message() << "\"";
}

template <typename T>
::testing::AssertionResult failsWith(const Result<T>& r, const Error& want) {
  return failsWith(r.ok() ? Error() : r.error(), want);
}

}  // namespace kandro::e2ee::testing
