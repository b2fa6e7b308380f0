#include "pkg/e2ee/backup_keys_packet.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pkg/e2ee/backup.h"
#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::bytesOf;

const std::string kUser = "alice";
const Bytes kSender{1, 1, 1, 1, 1, 1, 1, 1};
const Bytes kPhone{2, 2, 2, 2, 2, 2, 2, 2};
const Bytes kLaptop{3, 3, 3, 3, 3, 3, 3, 3};

// KEM and signing keys are made once for the suite.
class BackupKeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    phoneKEM_ = new KEMKey(*KEMKeyFromBytes(std::vector<uint8_t>(32, 0x21)));
    laptopKEM_ = new KEMKey(*KEMKeyFromBytes(std::vector<uint8_t>(32, 0x22)));
    senderSig_ = new SigningKey(*SigningKeyFromSeed(std::vector<uint8_t>(32, 0x31)));
  }
  static void TearDownTestSuite() {
    delete phoneKEM_;
    delete laptopKEM_;
    delete senderSig_;
  }

  static BackupSecret secret() {
    return BackupSecret{Bytes(std::vector<uint8_t>(32, 0xa1)),
                        Bytes(std::vector<uint8_t>(32, 0xa2))};
  }
  static std::vector<Recipient> ownDevices() {
    return {Recipient{kUser, kPhone, phoneKEM_->Public()},
            Recipient{kUser, kLaptop, laptopKEM_->Public()}};
  }

  static inline KEMKey* phoneKEM_ = nullptr;
  static inline KEMKey* laptopKEM_ = nullptr;
  static inline SigningKey* senderSig_ = nullptr;
};

TEST_F(BackupKeysTest, EveryOwnDeviceOpensTheSecret) {
  const auto devices = ownDevices();
  auto packet = SealBackupKeys(kUser, kSender, *senderSig_, secret(), devices);
  ASSERT_TRUE(packet.ok()) << packet.error().message();
  EXPECT_EQ(packet->V, 1);
  EXPECT_EQ(packet->Kid, backupKeyId(secret().Key));
  ASSERT_EQ(packet->To.size(), 2u);
  // Filed under the device id's text alone, not under user/device.
  ASSERT_TRUE(packet->To.contains(kPhone.String()));
  EXPECT_EQ(packet->To.at(kPhone.String()).size(), 1665u + 64 + 16);

  // The signature covers: label, user, d, kid as fields, then each entry's key
  // (as a field, ascending) and its SHA-256.
  std::vector<uint8_t> signedBytes = bytesOf("kandro/bkey/signed/v01");
  auto field = [&](std::span<const uint8_t> f) {
    signedBytes.push_back(static_cast<uint8_t>(f.size() >> 8));
    signedBytes.push_back(static_cast<uint8_t>(f.size()));
    signedBytes.insert(signedBytes.end(), f.begin(), f.end());
  };
  field(asBytes(kUser));
  field(kSender);
  field(packet->Kid);
  for (const auto& [k, entry] : packet->To) {
    field(asBytes(k));
    const auto d = sha256({entry});
    signedBytes.insert(signedBytes.end(), d.begin(), d.end());
  }
  EXPECT_TRUE(verify(senderSig_->Public(), signedBytes, packet->Sig));

  auto travelled = fromJsonText<BackupKeysPacket>(toJsonText(*packet));
  ASSERT_TRUE(travelled.ok());
  for (const auto& [device, kem] : {std::pair{kPhone, phoneKEM_}, std::pair{kLaptop, laptopKEM_}}) {
    auto opened = travelled->Open(kUser, senderSig_->Public(), device, *kem);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    EXPECT_EQ(opened->Key, secret().Key);
    EXPECT_EQ(opened->Auth, secret().Auth);
  }

  // No receivers: a signed packet that holds no entry.
  auto empty = SealBackupKeys(kUser, kSender, *senderSig_, secret(), {});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->To.empty());
  auto none = fromJsonText<BackupKeysPacket>(toJsonText(*empty))
                  ->Open(kUser, senderSig_->Public(), kPhone, *phoneKEM_);
  EXPECT_TRUE(errors::is(none.error(), ErrNoEntry));
}

TEST_F(BackupKeysTest, SealRefusals) {
  std::vector<Recipient> mixed = ownDevices();
  mixed.push_back(Recipient{"bob", kLaptop, laptopKEM_->Public()});
  std::vector<Recipient> many(33, Recipient{kUser, kPhone, phoneKEM_->Public()});
  std::vector<Recipient> badKEM{Recipient{kUser, kPhone, Bytes(std::vector<uint8_t>(1664, 1))}};
  BackupSecret shortKey = secret();
  shortKey.Key = Bytes(std::vector<uint8_t>(31, 1));
  BackupSecret noAuth = secret();
  noAuth.Auth = Bytes();
  struct Case {
    const char* name;
    std::vector<Recipient> to;
    BackupSecret secret;
    Bytes device;
  };
  const std::array<Case, 6> cases{{
      {"a receiver of another user", mixed, secret(), kSender},
      {"33 receivers", many, secret(), kSender},
      {"31-byte key", ownDevices(), shortKey, kSender},
      {"no proof", ownDevices(), noAuth, kSender},
      {"KEM key of the wrong size", badKEM, secret(), kSender},
      {"7-byte sending device", ownDevices(), secret(), Bytes{1, 1, 1, 1, 1, 1, 1}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto packet = SealBackupKeys(kUser, c.device, *senderSig_, c.secret, c.to);
    ASSERT_FALSE(packet.ok());
    EXPECT_TRUE(errors::is(packet.error(), ErrMalformed)) << packet.error().message();
  }
  // 32 receivers is the most that is allowed.
  many.pop_back();
  EXPECT_TRUE(SealBackupKeys(kUser, kSender, *senderSig_, secret(), many).ok());
}

TEST_F(BackupKeysTest, OpenRefusals) {
  const BackupKeysPacket good =
      *SealBackupKeys(kUser, kSender, *senderSig_, secret(), ownDevices());
  const SigningKey other = *SigningKeyFromSeed(std::vector<uint8_t>(32, 0x32));
  auto altered = [&](auto change) {
    BackupKeysPacket p = good;
    change(p);
    return p;
  };
  // Entries re-signed after a change, so only the later checks can refuse.
  auto resigned = [&](auto change) {
    BackupKeysPacket p = good;
    change(p);
    p.Sig = *senderSig_->sign(*p.signedBytes(kUser));
    return p;
  };
  const BackupSecret otherSecret{Bytes(std::vector<uint8_t>(32, 0xb1)),
                                 Bytes(std::vector<uint8_t>(32, 0xb2))};
  auto sealedAs = [&](std::span<const uint8_t> plain) {
    return Bytes(*sealToDevice(phoneKEM_->Public(),
                               *backupKeysInfo(kUser, kSender, kPhone, good.Kid), plain));
  };
  std::vector<uint8_t> otherPlain(otherSecret.Key.begin(), otherSecret.Key.end());
  otherPlain.insert(otherPlain.end(), otherSecret.Auth.begin(), otherSecret.Auth.end());

  struct Case {
    const char* name;
    BackupKeysPacket packet;
    std::string user;
    Bytes signer;
    Bytes device;
    const KEMKey* kem;
    Error want;
  };
  const std::array<Case, 10> cases{{
      {"version 2", altered([](BackupKeysPacket& p) { p.V = 2; }), kUser, senderSig_->Public(),
       kPhone, phoneKEM_, ErrUnknownVersion},
      {"another signer", good, kUser, other.Public(), kPhone, phoneKEM_, ErrBadSignature},
      {"another user", good, "bob", senderSig_->Public(), kPhone, phoneKEM_, ErrBadSignature},
      {"key id changed", altered([](BackupKeysPacket& p) { p.Kid[0] ^= 1; }), kUser,
       senderSig_->Public(), kPhone, phoneKEM_, ErrBadSignature},
      {"entry changed", altered([&](BackupKeysPacket& p) { p.To[kPhone.String()][1700] ^= 1; }),
       kUser, senderSig_->Public(), kPhone, phoneKEM_, ErrBadSignature},
      {"entry dropped", altered([&](BackupKeysPacket& p) { p.To.erase(kLaptop.String()); }), kUser,
       senderSig_->Public(), kPhone, phoneKEM_, ErrBadSignature},
      {"not sealed to this device", good, kUser, senderSig_->Public(),
       Bytes{4, 4, 4, 4, 4, 4, 4, 4}, phoneKEM_, ErrNoEntry},
      {"wrong KEM key", good, kUser, senderSig_->Public(), kPhone, laptopKEM_, ErrCannotDecrypt},
      {"entry holds a key of another key id",
       resigned([&](BackupKeysPacket& p) { p.To[kPhone.String()] = sealedAs(otherPlain); }), kUser,
       senderSig_->Public(), kPhone, phoneKEM_, ErrMalformed},
      {"entry of 63 bytes", resigned([&](BackupKeysPacket& p) {
         p.To[kPhone.String()] = sealedAs(std::span<const uint8_t>(otherPlain).first(63));
       }),
       kUser, senderSig_->Public(), kPhone, phoneKEM_, ErrMalformed},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = c.packet.Open(c.user, c.signer, c.device, *c.kem);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(errors::is(opened.error(), c.want)) << opened.error().message();
  }
}

}  // namespace
}  // namespace kandro::e2ee
