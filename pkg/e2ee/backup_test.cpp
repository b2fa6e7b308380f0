#include "pkg/e2ee/backup.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/backup_keys_packet.h"
#include "pkg/e2ee/codeword.h"
#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/primitives/aes_gcm.h"
#include "pkg/e2ee/primitives/hkdf.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::bytesOf;

const std::string kUser = "Alice@Example.org";
const std::string kCodeword = "abandon ability able about above absent absorb abstract";

Backup sampleBackup() {
  Backup b;
  b.Version = 7;
  b.Seed = Bytes(std::vector<uint8_t>(32, 0x11));
  HistoryEntry chat;
  chat.Chat = "chat-1";
  chat.User = "bob";
  chat.Device = Bytes(std::vector<uint8_t>(8, 2));
  chat.KeyID = Bytes(std::vector<uint8_t>(8, 3));
  chat.Chain = ChainKey{Bytes(std::vector<uint8_t>(32, 4)), 12};
  HistoryEntry group;
  group.Group = "group-1";
  group.Card = Bytes(std::vector<uint8_t>(32, 5));
  group.Epoch = EpochKey{Bytes(std::vector<uint8_t>(8, 6)), Bytes(std::vector<uint8_t>(32, 7)),
                         LogPos{100, 3}, 1};
  b.Entries = {chat, group};
  b.Verified = {VerifiedPeer{"bob", Bytes(std::vector<uint8_t>(32, 8))}};
  return b;
}

// The codeword-derived secret is derived once for the suite: each derivation
// fills 64 MiB.
class BackupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = new SecretBytes(*codewordKDF(labels::kBackup, kCodeword, kUser));
    auth_ = new SecretBytes(*codewordKDF(labels::kCodewordProof, kCodeword, kUser));
    wrongKey_ = new SecretBytes(*codewordKDF(
        labels::kBackup, "abandon ability able about above absent absorb absurd", kUser));
  }
  static void TearDownTestSuite() {
    delete key_;
    delete auth_;
    delete wrongKey_;
  }

  // Seals `plaintext` the way a sealed backup is made, computed with the
  // primitives directly (not the code under test) for version `ver`.
  static SealedBackup handSealed(std::string_view plaintext, uint64_t ver) {
    SealedBackup s;
    s.V = 1;
    s.Version = ver;
    s.Nonce = Bytes(std::vector<uint8_t>(24, 0x99));
    const SecretBytes prk = hkdf::extractSha256({}, key_->span());
    s.Kid = Bytes(hkdf::expandSha256(prk.span(), asBytes(labels::kBackupKeyId), 16).span());
    const SecretBytes prk2 = hkdf::extractSha256(s.Nonce, key_->span());
    const SecretBytes okm = hkdf::expandSha256(prk2.span(), asBytes(labels::kBackupSeal), 44);
    s.Sealed = Bytes(*aesgcm::seal(okm.span().first(32), okm.span().subspan(32), aadOf(ver, s.Kid),
                                   asBytes(plaintext)));
    return s;
  }

  // label || len16 "alice@example.org" || ver (u64) || len16 kid
  static std::vector<uint8_t> aadOf(uint64_t ver, const Bytes& kid) {
    std::vector<uint8_t> aad = bytesOf("kandro/backup/key/v01");
    const std::string user = "alice@example.org";
    aad.push_back(0);
    aad.push_back(static_cast<uint8_t>(user.size()));
    aad.insert(aad.end(), user.begin(), user.end());
    for (int s = 56; s >= 0; s -= 8) aad.push_back(static_cast<uint8_t>(ver >> s));
    aad.push_back(0);
    aad.push_back(static_cast<uint8_t>(kid.size()));
    aad.insert(aad.end(), kid.begin(), kid.end());
    return aad;
  }

  static inline SecretBytes* key_ = nullptr;
  static inline SecretBytes* auth_ = nullptr;
  static inline SecretBytes* wrongKey_ = nullptr;
};

TEST_F(BackupTest, SealsAndOpensWithTheCodewordKey) {
  const Backup backup = sampleBackup();
  auto sealed = backup.Seal(kUser, key_->span());
  ASSERT_TRUE(sealed.ok()) << sealed.error().message();
  EXPECT_EQ(sealed->V, 1);
  EXPECT_EQ(sealed->Version, 7u);
  EXPECT_EQ(sealed->Kid.size(), 16u);
  EXPECT_EQ(sealed->Nonce.size(), 24u);
  EXPECT_EQ(sealed->Sealed.size(), backupJSON(backup).size() + 16);

  // The record as the service stores it, opened for the same user written
  // with other case and surrounding white space.
  auto stored = fromJsonText<SealedBackup>(toJsonText(*sealed));
  ASSERT_TRUE(stored.ok());
  auto opened = stored->Open("  alice@EXAMPLE.org\n", key_->span());
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  EXPECT_EQ(backupJSON(*opened), backupJSON(backup));

  // The same derivations and additional data computed independently open it.
  const SealedBackup reference = handSealed(backupJSON(backup), 7);
  EXPECT_EQ(sealed->Kid, reference.Kid);
  const SecretBytes prk = hkdf::extractSha256(sealed->Nonce, key_->span());
  const SecretBytes okm = hkdf::expandSha256(prk.span(), asBytes(labels::kBackupSeal), 44);
  auto plain = aesgcm::open(okm.span().first(32), okm.span().subspan(32), aadOf(7, sealed->Kid),
                            sealed->Sealed);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(std::string(plain->begin(), plain->end()), backupJSON(backup));

  // Sealing again draws a new nonce; the key id stays.
  auto again = backup.Seal(kUser, key_->span());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->Kid, sealed->Kid);
  EXPECT_NE(again->Nonce, sealed->Nonce);
  EXPECT_NE(again->Sealed, sealed->Sealed);
}

TEST_F(BackupTest, JsonShape) {
  Backup backup = sampleBackup();
  auto j = nlohmann::json::parse(backupJSON(backup));
  EXPECT_TRUE(j.contains("verified"));
  EXPECT_EQ(j.at("ver"), 7);
  backup.Verified.clear();
  backup.Entries.clear();
  j = nlohmann::json::parse(backupJSON(backup));
  EXPECT_FALSE(j.contains("verified"));
  EXPECT_TRUE(j.at("entries").is_array());
  // Text that is not UTF-8 is written, not thrown.
  backup.Verified = {VerifiedPeer{"\xff\xfe", Bytes{1}}};
  EXPECT_NE(backupJSON(backup).find("verified"), std::string::npos);
  EXPECT_LT(backupJSON(sampleBackup()).size(), kBackupSizeLimit);
}

TEST_F(BackupTest, OpenRefusals) {
  const SealedBackup good = *sampleBackup().Seal(kUser, key_->span());
  auto altered = [&](auto change) {
    SealedBackup s = good;
    change(s);
    return s;
  };
  struct Case {
    const char* name;
    SealedBackup sealed;
    std::string user;
    const SecretBytes* key;
    Error want;
  };
  const std::array<Case, 10> cases{{
      {"wrong codeword", good, kUser, wrongKey_, ErrCannotDecrypt},
      {"another user", good, "bob@example.org", key_, ErrCannotDecrypt},
      {"version changed", altered([](SealedBackup& s) { s.Version = 8; }), kUser, key_,
       ErrCannotDecrypt},
      {"key id changed", altered([](SealedBackup& s) { s.Kid[0] ^= 1; }), kUser, key_,
       ErrCannotDecrypt},
      {"ciphertext changed", altered([](SealedBackup& s) { s.Sealed[3] ^= 1; }), kUser, key_,
       ErrCannotDecrypt},
      {"nonce changed", altered([](SealedBackup& s) { s.Nonce[0] ^= 1; }), kUser, key_,
       ErrCannotDecrypt},
      {"format version 2", altered([](SealedBackup& s) { s.V = 2; }), kUser, key_,
       ErrUnknownVersion},
      {"23-byte nonce", altered([](SealedBackup& s) { s.Nonce = Bytes(s.Nonce.span().first(23)); }),
       kUser, key_, ErrMalformed},
      {"15-byte key id", altered([](SealedBackup& s) { s.Kid = Bytes(s.Kid.span().first(15)); }),
       kUser, key_, ErrMalformed},
      {"31-byte key", good, kUser, nullptr, ErrMalformed},
  }};
  const SecretBytes shortKey(key_->span().first(31));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = c.sealed.Open(c.user, (c.key ? *c.key : shortKey).span());
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(errors::is(opened.error(), c.want)) << opened.error().message();
  }
}

// Plaintexts that Seal never makes, sealed by hand: they open, and are
// refused for their content.
TEST_F(BackupTest, RefusesPlaintextsOfTheWrongShape) {
  auto json = [](auto change) {
    nlohmann::json j = nlohmann::json::parse(backupJSON(sampleBackup()));
    change(j);
    return j.dump();
  };
  struct Case {
    const char* name;
    std::string plaintext;
    uint64_t outerVer;
  };
  const std::array<Case, 6> cases{{
      {"inner version differs from the outer", backupJSON(sampleBackup()), 8},
      {"format version 2", json([](nlohmann::json& j) { j["v"] = 2; }), 7},
      {"31-byte seed",
       json([](nlohmann::json& j) { j["seed"] = base64UrlEncode(std::vector<uint8_t>(31, 1)); }),
       7},
      {"no seed", json([](nlohmann::json& j) { j.erase("seed"); }), 7},
      {"entries not a list", json([](nlohmann::json& j) { j["entries"] = 5; }), 7},
      {"not JSON", "{\"v\":1,", 7},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = handSealed(c.plaintext, c.outerVer).Open(kUser, key_->span());
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(errors::is(opened.error(), ErrMalformed)) << opened.error().message();
  }
  // The hand-made reference itself opens: the refusals above are for content.
  EXPECT_TRUE(handSealed(backupJSON(sampleBackup()), 7).Open(kUser, key_->span()).ok());
}

TEST_F(BackupTest, SealRefusals) {
  Backup shortSeed = sampleBackup();
  shortSeed.Seed = Bytes(std::vector<uint8_t>(31, 1));
  Backup v2 = sampleBackup();
  v2.V = 2;
  EXPECT_TRUE(errors::is(sampleBackup().Seal(kUser, key_->span().first(31)).error(), ErrMalformed));
  EXPECT_TRUE(errors::is(shortSeed.Seal(kUser, key_->span()).error(), ErrMalformed));
  EXPECT_TRUE(errors::is(v2.Seal(kUser, key_->span()).error(), ErrUnknownVersion));
}

}  // namespace
}  // namespace kandro::e2ee
