#include <gtest/gtest.h>

#include <array>
#include <string>

#include <openssl/hmac.h>
#include <nlohmann/json.hpp>

#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/link_code.h"
#include "pkg/e2ee/link_packet.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::bytesOf;

const std::string kUser = "alice@example.org";
const Bytes kNewDevice{1, 2, 3, 4, 5, 6, 7, 8};
const Bytes kOldDevice{9, 9, 9, 9, 9, 9, 9, 9};

// Keys are made once for the suite: KEM key expansion is the slow part.
class LinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    newKEM_ = new KEMKey(*KEMKeyFromBytes(std::vector<uint8_t>(32, 0x31)));
    otherKEM_ = new KEMKey(*KEMKeyFromBytes(std::vector<uint8_t>(32, 0x32)));
    newSig_ = new SigningKey(*SigningKeyFromSeed(std::vector<uint8_t>(32, 0x41)));
    account_ = new SigningKey(*SigningKeyFromSeed(std::vector<uint8_t>(32, 0x51)));
  }
  static void TearDownTestSuite() {
    delete newKEM_;
    delete otherKEM_;
    delete newSig_;
    delete account_;
  }

  static LinkCode newCode() {
    return *NewLinkCode(kNewDevice, newKEM_->Public(), newSig_->Public());
  }

  static Result<LinkPacket> seal(const LinkCode& code, const std::optional<BackupSecret>& backup) {
    return SealAccountKey(code, kUser, kOldDevice, newKEM_->Public(), newSig_->Public(), *account_,
                          backup);
  }

  static BackupSecret secret() {
    return BackupSecret{Bytes(std::vector<uint8_t>(32, 0xb1)),
                        Bytes(std::vector<uint8_t>(32, 0xb2))};
  }

  static inline KEMKey* newKEM_ = nullptr;
  static inline KEMKey* otherKEM_ = nullptr;
  static inline SigningKey* newSig_ = nullptr;
  static inline SigningKey* account_ = nullptr;
};

TEST_F(LinkTest, CodeTextRoundTrips) {
  const LinkCode code = newCode();
  const std::string text = code.String();
  EXPECT_EQ(text.size(), 110u);
  EXPECT_TRUE(text.starts_with("kandro-link:1:"));
  auto parsed = ParseLinkCode(text);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->Device, code.Device);
  EXPECT_EQ(parsed->Secret, code.Secret);
  EXPECT_EQ(parsed->Keys, code.Keys);

  // The keys hash is SHA-256 over the label and the two keys as fields.
  std::vector<uint8_t> hashed = bytesOf("kandro/link/keys/v1.0.00");
  for (const Bytes& k : {newKEM_->Public(), newSig_->Public()}) {
    hashed.push_back(static_cast<uint8_t>(k.size() >> 8));
    hashed.push_back(static_cast<uint8_t>(k.size()));
    hashed.insert(hashed.end(), k.begin(), k.end());
  }
  const auto digest = sha256({hashed});
  EXPECT_EQ(code.Keys.vec(), std::vector<uint8_t>(digest.begin(), digest.end()));

  // Line ends inside or after the encoded part are skipped.
  for (std::string variant : {text + "\r\n", text.substr(0, 50) + "\n" + text.substr(50)}) {
    auto again = ParseLinkCode(variant);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->Secret, code.Secret);
  }

  // Two codes for the same device and keys differ only in the secret.
  const LinkCode second = newCode();
  EXPECT_EQ(second.Device, code.Device);
  EXPECT_EQ(second.Keys, code.Keys);
  EXPECT_NE(second.Secret, code.Secret);

  EXPECT_TRUE(errors::is(NewLinkCode(Bytes{1, 2, 3}, newKEM_->Public(), newSig_->Public()).error(),
                         ErrMalformed));
}

TEST_F(LinkTest, MalformedCodeTexts) {
  const std::string text = newCode().String();
  const std::string encoded = text.substr(14);
  const std::string b71 = base64UrlEncode(std::vector<uint8_t>(71, 7));
  const std::string b73 = base64UrlEncode(std::vector<uint8_t>(73, 7));
  struct Case {
    const char* name;
    std::string text;
  };
  const std::array<Case, 10> cases{{
      {"empty", ""},
      {"prefix only", "kandro-link:1:"},
      {"leading blank", " " + text},
      {"blank inside", text.substr(0, 60) + " " + text.substr(60)},
      {"trailing blank", text + " "},
      {"prefix in capitals", "KANDRO-LINK:1:" + encoded},
      {"other version", "kandro-link:2:" + encoded},
      {"71 bytes", "kandro-link:1:" + b71},
      {"73 bytes", "kandro-link:1:" + b73},
      {"padding", text + "="},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = ParseLinkCode(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_TRUE(errors::is(parsed.error(), ErrMalformed));
  }
}

TEST_F(LinkTest, PacketOpensWithAndWithoutBackup) {
  const LinkCode code = newCode();
  struct Case {
    const char* name;
    std::optional<BackupSecret> backup;
    size_t plainSize;
  };
  const std::array<Case, 2> cases{
      {{"account key only", std::nullopt, 32}, {"with backup secret", secret(), 96}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto packet = seal(code, c.backup);
    ASSERT_TRUE(packet.ok()) << packet.error().message();
    EXPECT_EQ(packet->V, 1);
    EXPECT_EQ(packet->Device, kOldDevice);
    EXPECT_EQ(packet->To, kNewDevice);
    EXPECT_EQ(packet->Sealed.size(), 1665 + c.plainSize + 16);

    // The tag is HMAC-SHA256 under the secret over the link info and the
    // sealed bytes, checked here against OpenSSL's HMAC.
    std::vector<uint8_t> mac = bytesOf("kandro/link/seal/v1");
    for (std::span<const uint8_t> f :
         {std::span<const uint8_t>(asBytes(kUser)), kOldDevice.span(), kNewDevice.span()}) {
      mac.push_back(0);
      mac.push_back(static_cast<uint8_t>(f.size()));
      mac.insert(mac.end(), f.begin(), f.end());
    }
    mac.insert(mac.end(), packet->Sealed.begin(), packet->Sealed.end());
    uint8_t tag[32];
    unsigned int tagLen = 0;
    HMAC(EVP_sha256(), code.Secret.data(), 32, mac.data(), mac.size(), tag, &tagLen);
    EXPECT_EQ(packet->Tag.vec(), std::vector<uint8_t>(tag, tag + 32));

    // Through JSON, as it travels, and with the code read back from its text.
    auto decoded = fromJsonText<LinkPacket>(toJsonText(*packet));
    ASSERT_TRUE(decoded.ok());
    auto opened = decoded->Open(*ParseLinkCode(code.String()), kUser, *newKEM_);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    EXPECT_EQ(opened->Account.Public(), account_->Public());
    ASSERT_EQ(opened->Backup.has_value(), c.backup.has_value());
    if (c.backup) {
      EXPECT_EQ(opened->Backup->Key, c.backup->Key);
      EXPECT_EQ(opened->Backup->Auth, c.backup->Auth);
    }
    // Opening twice gives the same result.
    EXPECT_TRUE(decoded->Open(code, kUser, *newKEM_).ok());
  }
}

TEST_F(LinkTest, SealRefusals) {
  const LinkCode code = newCode();
  const SigningKey otherSig = *SigningKeyFromSeed(std::vector<uint8_t>(32, 0x42));
  BackupSecret shortKey = secret();
  shortKey.Key = Bytes(std::vector<uint8_t>(31, 1));
  BackupSecret longAuth = secret();
  longAuth.Auth = Bytes(std::vector<uint8_t>(33, 1));
  // A code made for a KEM key that does not parse: the hash matches, the
  // seal cannot be made.
  const Bytes badKEM(std::vector<uint8_t>(1665, 0xff));
  const LinkCode badKEMCode = *NewLinkCode(kNewDevice, badKEM, newSig_->Public());

  struct Case {
    const char* name;
    const LinkCode& code;
    Bytes kem;
    Bytes sig;
    std::optional<BackupSecret> backup;
    std::string user;
    Error want;
  };
  const std::array<Case, 6> cases{{
      {"keys of another device", code, otherKEM_->Public(), newSig_->Public(), std::nullopt, kUser,
       ErrBadSignature},
      {"another signing key", code, newKEM_->Public(), otherSig.Public(), std::nullopt, kUser,
       ErrBadSignature},
      {"31-byte backup key", code, newKEM_->Public(), newSig_->Public(), shortKey, kUser,
       ErrMalformed},
      {"33-byte proof", code, newKEM_->Public(), newSig_->Public(), longAuth, kUser, ErrMalformed},
      {"KEM key does not parse", badKEMCode, badKEM, newSig_->Public(), std::nullopt, kUser,
       ErrMalformed},
      {"user id too long", code, newKEM_->Public(), newSig_->Public(), std::nullopt,
       std::string(65536, 'u'), ErrFieldTooLong},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto packet = SealAccountKey(c.code, c.user, kOldDevice, c.kem, c.sig, *account_, c.backup);
    ASSERT_FALSE(packet.ok());
    EXPECT_TRUE(errors::is(packet.error(), c.want)) << packet.error().message();
  }
}

TEST_F(LinkTest, OpenRefusals) {
  const LinkCode code = newCode();
  const LinkPacket good = *seal(code, secret());
  const LinkCode secondCode = newCode();
  LinkCode otherDeviceCode = code;
  otherDeviceCode.Device = Bytes{8, 7, 6, 5, 4, 3, 2, 1};

  auto altered = [&](auto change) {
    LinkPacket p = good;
    change(p);
    return p;
  };
  struct Case {
    const char* name;
    LinkPacket packet;
    const LinkCode& code;
    std::string user;
    const KEMKey* kem;
    Error want;
  };
  const std::array<Case, 10> cases{{
      {"version 2", altered([](LinkPacket& p) { p.V = 2; }), code, kUser, newKEM_,
       ErrUnknownVersion},
      {"addressed to another device", good, otherDeviceCode, kUser, newKEM_, ErrNoEntry},
      {"addressed elsewhere, tag also broken", altered([](LinkPacket& p) {
         p.To = Bytes{8, 7, 6, 5, 4, 3, 2, 2};
         p.Tag = Bytes(std::vector<uint8_t>(32, 0));
       }),
       code, kUser, newKEM_, ErrNoEntry},
      {"another account's user id", good, code, "bob@example.org", newKEM_, ErrBadSignature},
      {"a later code for the same device", good, secondCode, kUser, newKEM_, ErrBadSignature},
      {"sending device altered",
       altered([](LinkPacket& p) { p.Device = Bytes{9, 9, 9, 9, 9, 9, 9, 8}; }), code, kUser,
       newKEM_, ErrBadSignature},
      {"tag altered", altered([](LinkPacket& p) { p.Tag = Bytes(std::vector<uint8_t>(32, 0)); }),
       code, kUser, newKEM_, ErrBadSignature},
      {"short tag", altered([](LinkPacket& p) { p.Tag = Bytes(p.Tag.span().first(31)); }), code,
       kUser, newKEM_, ErrBadSignature},
      // With a KEM key that could not open anything the tag still fails first:
      // nothing is decrypted before the tag holds.
      {"sealed altered, wrong KEM key", altered([](LinkPacket& p) { p.Sealed[1700] ^= 1; }), code,
       kUser, otherKEM_, ErrBadSignature},
      {"tag holds, wrong KEM key", good, code, kUser, otherKEM_, ErrCannotDecrypt},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = c.packet.Open(c.code, c.user, *c.kem);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(errors::is(opened.error(), c.want)) << opened.error().message();
  }
}

// Packets whose plaintext has a shape SealAccountKey never makes, sealed and
// tagged by hand so that only the shape check can refuse them.
TEST_F(LinkTest, PlaintextShapes) {
  const LinkCode code = newCode();
  auto handMade = [&](size_t plainSize) {
    LinkPacket p;
    p.V = 1;
    p.Device = kOldDevice;
    p.To = kNewDevice;
    const auto info = *linkInfo(kUser, kOldDevice, kNewDevice);
    p.Sealed = Bytes(*sealToDevice(newKEM_->Public(), info, std::vector<uint8_t>(plainSize, 0x51)));
    const auto tag = hmacSha256(code.Secret, {info, p.Sealed});
    p.Tag = Bytes(std::span<const uint8_t>(tag));
    return p;
  };
  struct Case {
    const char* name;
    size_t size;
    Error want;  // empty for success
  };
  const std::array<Case, 5> cases{{{"31 bytes", 31, ErrCannotDecrypt},
                                   {"32 bytes", 32, Error()},
                                   {"64 bytes", 64, ErrMalformed},
                                   {"96 bytes", 96, Error()},
                                   {"97 bytes", 97, ErrMalformed}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = handMade(c.size).Open(code, kUser, *newKEM_);
    if (c.want.ok()) {
      ASSERT_TRUE(opened.ok()) << opened.error().message();
      EXPECT_EQ(opened->Account.Public(), account_->Public());
    } else {
      EXPECT_TRUE(errors::is(opened.error(), c.want)) << opened.error().message();
    }
  }
}

}  // namespace
}  // namespace kandro::e2ee
