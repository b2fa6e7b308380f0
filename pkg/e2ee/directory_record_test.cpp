#include "pkg/e2ee/directory_record.h"

#include <array>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/packet_test_util.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::failsWith;

SigningKey accountKey(uint8_t b) { return *SigningKeyFromSeed(std::vector<uint8_t>(32, b)); }

Device device(uint8_t n, int64_t created = 1000) {
  return Device{Bytes(std::vector<uint8_t>(8, n)), Bytes(std::vector<uint8_t>(1665, n)),
                Bytes(std::vector<uint8_t>(32, n)), created};
}

Record signedRecord(size_t devices, const SigningKey& key = accountKey(1)) {
  Record r;
  r.User = "alice";
  r.Epoch = 2;
  r.Version = 5;
  for (size_t i = 0; i < devices; ++i) r.Devices.push_back(device(static_cast<uint8_t>(i + 1)));
  EXPECT_TRUE(r.Sign(key).ok());
  return r;
}

TEST(Record, SignVerifyAndJsonRoundTrip) {
  Record r = signedRecord(2);
  EXPECT_EQ(r.V, 1);
  EXPECT_EQ(r.AccountKey, accountKey(1).Public());
  EXPECT_EQ(r.Sig.size(), 64u);
  ASSERT_TRUE(r.Verify("alice").ok());

  auto back = fromJsonText<Record>(toJsonText(r));
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back->Verify("alice").ok());
  EXPECT_EQ(back->Devices.size(), 2u);
  EXPECT_EQ(back->Devices[1].KEM, r.Devices[1].KEM);
}

TEST(Record, MatchesIndependentSignature) {
  // Signed by a separate implementation of the signed-bytes layout
  // (testdata/gen_packet_vectors.py); devices are listed out of id order.
  const auto v = testing::loadVectors("packet_vectors.json")["record"];
  auto r = fromJsonText<Record>(v["record"].dump());
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->Verify("alice").ok());
  // Ed25519 is deterministic: re-signing with the same account key gives the
  // same signature.
  Bytes seed;
  ASSERT_TRUE(seed.UnmarshalText(v["account_seed"].get<std::string>()).ok());
  Record again = *r;
  ASSERT_TRUE(again.Sign(*SigningKeyFromSeed(seed)).ok());
  EXPECT_EQ(again.Sig, r->Sig);
}

TEST(Record, VerifyRefusesBadShapes) {
  struct Case {
    const char* name;
    size_t devices;
    std::function<void(Record&)> change;  // applied after signing
    bool resign;                          // sign again after the change
    Error want;                           // empty: verifies
  };
  const std::array<Case, 14> cases{{
      {"32 devices", 32, [](Record&) {}, false, {}},
      {"no devices", 0, [](Record&) {}, false, {}},
      {"33 devices", 33, [](Record&) {}, false, ErrMalformed},
      {"version 2", 1, [](Record& r) { r.V = 2; }, false, ErrUnknownVersion},
      {"epoch 0", 1, [](Record& r) { r.Epoch = 0; }, true, ErrMalformed},
      {"version 0", 1, [](Record& r) { r.Version = 0; }, true, ErrMalformed},
      {"other user named", 1, [](Record& r) { r.User = "bob"; }, true, ErrMalformed},
      {"short account key", 1, [](Record& r) { r.AccountKey = Bytes(std::vector<uint8_t>(31, 1)); },
       false, ErrMalformed},
      {"7-byte device id", 1,
       [](Record& r) { r.Devices[0].ID = Bytes(std::vector<uint8_t>(7, 1)); }, true, ErrMalformed},
      {"short kem", 1, [](Record& r) { r.Devices[0].KEM = Bytes(std::vector<uint8_t>(1664, 1)); },
       true, ErrMalformed},
      {"short device sig key", 1,
       [](Record& r) { r.Devices[0].Sig = Bytes(std::vector<uint8_t>(31, 1)); }, true,
       ErrMalformed},
      {"duplicate device id", 2, [](Record& r) { r.Devices[1].ID = r.Devices[0].ID; }, true,
       ErrMalformed},
      {"signed by another key", 1, [](Record& r) { r.AccountKey = accountKey(2).Public(); }, false,
       ErrBadSignature},
      {"no signature", 1, [](Record& r) { r.Sig = Bytes(); }, false, ErrBadSignature},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record r = signedRecord(c.devices);
    c.change(r);
    if (c.resign) {
      // Keep everything but the signature as changed: re-sign over it.
      const auto v = r.V;
      ASSERT_TRUE(r.Sign(accountKey(1)).ok());
      r.V = v;
    }
    Status st = r.Verify("alice");
    if (c.want.ok()) {
      EXPECT_TRUE(st.ok()) << st.message();
    } else {
      EXPECT_TRUE(failsWith(st, c.want));
    }
  }
}

TEST(Record, SignatureCoversEveryDeviceButNotTheirOrder) {
  struct Case {
    const char* name;
    std::function<void(Record&)> change;
    bool holds;
  };
  const std::array<Case, 8> cases{{
      {"devices reordered", [](Record& r) { std::swap(r.Devices[0], r.Devices[2]); }, true},
      {"created changed", [](Record& r) { r.Devices[1].Created += 1; }, false},
      {"kem byte changed", [](Record& r) { r.Devices[2].KEM[100] ^= 1; }, false},
      {"device sig key changed", [](Record& r) { r.Devices[0].Sig[0] ^= 1; }, false},
      {"device id changed", [](Record& r) { r.Devices[0].ID[7] ^= 0x40; }, false},
      {"device removed", [](Record& r) { r.Devices.pop_back(); }, false},
      {"epoch changed", [](Record& r) { r.Epoch = 3; }, false},
      {"version changed", [](Record& r) { r.Version = 6; }, false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record r = signedRecord(3);
    c.change(r);
    Status st = r.Verify("alice");
    if (c.holds) {
      EXPECT_TRUE(st.ok()) << st.message();
    } else {
      EXPECT_TRUE(failsWith(st, ErrBadSignature));
    }
  }
}

TEST(Record, SignRefusesLongFieldAndKeepsOldSignature) {
  Record r = signedRecord(1);
  const Bytes before = r.Sig;
  r.User = std::string(65536, 'u');
  r.V = 0;
  r.AccountKey = Bytes();
  EXPECT_TRUE(failsWith(r.Sign(accountKey(3)), ErrFieldTooLong));
  EXPECT_EQ(r.Sig, before);
  EXPECT_EQ(r.V, 1);
  EXPECT_EQ(r.AccountKey, accountKey(3).Public());
}

TEST(Record, DeviceLookup) {
  Record r = signedRecord(3);
  const auto* d = r.Device(std::vector<uint8_t>(8, 2));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d, &r.Devices[1]);
  EXPECT_EQ(r.Device(std::vector<uint8_t>(7, 2)), nullptr);
  EXPECT_EQ(r.Device(std::vector<uint8_t>(8, 9)), nullptr);
}

TEST(Seen, RollbackGuard) {
  const Bytes k = accountKey(1).Public();
  const Bytes other = accountKey(2).Public();
  const Seen seen{k, 2, 5};
  struct Case {
    const char* name;
    const Bytes* key;
    uint32_t epoch;
    uint64_t version;
    Result<Change> want;
  };
  const std::array<Case, 7> cases{{
      {"same record", &k, 2, 5, Change::Unchanged},
      {"newer version", &k, 2, 6, Change::Updated},
      {"older version", &k, 2, 4, ErrRollback},
      {"other key, same epoch", &other, 2, 9, ErrRollback},
      {"other key, newer epoch", &other, 3, 1, Change::KeyChanged},
      {"same key, newer epoch", &k, 3, 1, Change::Updated},
      {"older epoch", &k, 1, 99, ErrRollback},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record r;
    r.AccountKey = *c.key;
    r.Epoch = c.epoch;
    r.Version = c.version;
    auto got = seen.Check(r);
    ASSERT_EQ(got.ok(), c.want.ok());
    if (got.ok()) {
      EXPECT_EQ(*got, *c.want);
    } else {
      EXPECT_TRUE(failsWith(got, ErrRollback));
      EXPECT_EQ(got.error().message(), "e2ee: directory record is older than the one seen");
    }
  }
  Record any;
  any.AccountKey = other;
  any.Epoch = 1;
  any.Version = 1;
  auto first = Check(nullptr, any);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, Change::Updated);
}

TEST(Seen, JsonRoundTrip) {
  const Seen s{accountKey(1).Public(), 4, 9};
  const auto text = toJsonText(s);
  auto back = fromJsonText<Seen>(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->AccountKey, s.AccountKey);
  EXPECT_EQ(back->Epoch, 4u);
  EXPECT_EQ(back->Version, 9u);
  EXPECT_TRUE(
      failsWith(fromJsonText<Seen>(R"({"account_key":"","epoch":-1,"version":1})"), ErrMalformed));
  EXPECT_TRUE(failsWith(fromJsonText<Seen>(R"({"account_key":"","epoch":4294967296,"version":1})"),
                        ErrMalformed));
}

}  // namespace
}  // namespace kandro::e2ee
