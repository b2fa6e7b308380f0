// What may leave the SDK in a log line: file names reduced to an extension,
// byte dumps omitted, secrets redacted wherever they appear.
#include "sdk/mobile/redaction.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kandro::mobile::logscrub {
namespace {

struct Case {
  const char* name;
  const char* key;
  std::string value;
  const char* want;
};

TEST(Redaction, FieldTable) {
  const std::array<Case, 30> cases{{
      {"file name keeps a lower-cased extension", "filename", "Report 2024.PDF", "file.pdf"},
      {"path without extension", "path", "/Users/me/notes", "file"},
      {"last extension only", "name", "x.tar.gz", "file.gz"},
      {"original name", "original_name", "Holiday Photo.JPG", "file.jpg"},
      {"file_name", "file_name", "a.b", "file.b"},
      {"file_path with directory dots", "file_path", "x.d/readme", "file"},
      {"trailing dot", "filename", "notes.", "file"},
      {"extension too long", "filename", "a.verylongext", "file"},
      {"extension of eight", "filename", "a.abcdefgh", "file.abcdefgh"},
      {"extension with other characters", "filename", "a.m-4", "file"},
      {"byte dump", "hex", "deadbeef", "omitted"},
      {"other keys unchanged", "file_id", "a.b", "a.b"},
      {"token", "token", "eyJhbGciOi.x.y", "[redacted]"},
      {"resume token", "resume_token", "r-123", "[redacted]"},
      {"password", "password", "hunter2", "[redacted]"},
      {"codeword", "codeword", "apple banana", "[redacted]"},
      {"codeword proof", "codeword_auth", "cHJvb2Y", "[redacted]"},
      {"proof", "proof", "p", "[redacted]"},
      {"device secret", "device_secret", "s", "[redacted]"},
      {"refresh token", "refresh_token", "rt", "[redacted]"},
      {"keys in any case", "Token", "hidden", "[redacted]"},
      {"plain user id stays", "user_id", "alice", "alice"},
      {"identity record", "identity", R"({"user":"alice"})", "[redacted]"},
      {"account seed in any spelling", "accountSeed", "c2VlZA", "[redacted]"},
      {"link code", "link_code", "kandro-link:1:AAAA", "[redacted]"},
      {"link code under another key", "err", "bad code kandro-link:1:QUJD-x y",
       "bad code [redacted] y"},
      {"call payload keeps what names the call", "payload",
       R"({"call_id":"c1","room_id":"r1","kind":"audio","sdp":"v=0","key":"k"})",
       R"({"call_id":"c1","room_id":"r1","kind":"audio","sdp":"omitted","key":"omitted"})"},
      {"call payload members that are not scalars", "payload",
       R"({"call_id":{"x":1},"e2e":true,"body":[1,2]})",
       R"({"call_id":"omitted","e2e":true,"body":"omitted"})"},
      {"call payload that is not an object", "payload", "not json at all", "omitted"},
      {"call payload nested past the reader's depth", "payload",
       R"({"call_id":"c1","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "omitted"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Field(c.key, c.value), c.want);
  }
}

TEST(Redaction, EmbeddedSecrets) {
  const std::array<std::pair<const char*, const char*>, 7> cases{{
      {R"(AUTH {"app_state":"foreground","token":"tok-1","user_id":"tok-1"})",
       R"(AUTH {"app_state":"foreground","token":"[redacted]","user_id":"[redacted]"})"},
      {R"(sent {"resume_token" : "r\"x","token":"t"} ok)",
       R"(sent {"resume_token" : "[redacted]","token":"[redacted]"} ok)"},
      {"dial failed token=abc&mode=ws", "dial failed token=[redacted]&mode=ws"},
      {"login password=hunter2 user=bob", "login password=[redacted] user=bob"},
      {"recover codeword=x,y", "recover codeword=[redacted],y"},
      {"my_token=kept because the key differs", "my_token=kept because the key differs"},
      {R"(presence {"user_id":"bob","online":true})",
       R"(presence {"user_id":"bob","online":true})"},
  }};
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(Text(in), want);
    EXPECT_EQ(Field("err", in), want);
  }
}

TEST(Redaction, IdentityRecordsNeverLeaveWhole) {
  // The stored form of a device identity, as a failed key-store line or an
  // error text might carry it.
  const std::string record =
      R"({"user":"alice","account_seed":"QUNDVFNFRUQ","device":"ZGV2aWNlMQ","kem":"S0VNS0VZ",)"
      R"("sig_seed":"U0lHU0VFRA","created":17,"backup":{"key":"QktFWQ","auth":"QVVUSA"},)"
      R"("restored":{"chat.bob":"Q0hBVEtFWQ"}})";
  const std::string out = Text("keys: stored " + record + " ok");
  for (const char* secret :
       {"QUNDVFNFRUQ", "S0VNS0VZ", "U0lHU0VFRA", "QktFWQ", "QVVUSA", "Q0hBVEtFWQ"}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
  }
  EXPECT_NE(out.find(R"("device":"ZGV2aWNlMQ")"), std::string::npos) << out;
  EXPECT_NE(out.find(" ok"), std::string::npos) << out;
  const std::string nested = Text(R"(load {"identity":{"kem":"S0VNS0VZ"},"n":1})");
  EXPECT_EQ(nested, R"(load {"identity":"[redacted]","n":1})");
}

}  // namespace
}  // namespace kandro::mobile::logscrub
