// Secrets in log text, in the forms they take in the wild: key spellings of
// any case, JSON, JSON escaped inside JSON, key=value, headers with Bearer.
#include "internal/logger/log_scrub.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::logger {
namespace {

TEST(LogScrub, SecretKeys) {
  const std::array<std::pair<const char*, bool>, 20> cases{{
      {"token", true},         {"X-Resume-Token", true}, {"x-resume-token", true},
      {"voip_token", true},    {"device_token", true},   {"accessToken", true},
      {"access_token", true},  {"ACCESS-TOKEN", true},   {"resumeToken", true},
      {"resume_token", true},  {"password", true},       {"Password", true},
      {"codeword", true},      {"codeword_proof", true}, {"Authorization", true},
      {"device_secret", true}, {"user_id", false},       {"my_token", false},
      {"token_count", false},  {"message", false},
  }};
  for (const auto& [key, secret] : cases) {
    SCOPED_TRACE(key);
    EXPECT_EQ(isSecretKey(key), secret);
  }
}

TEST(LogScrub, EmbeddedForms) {
  const std::array<std::pair<const char*, const char*>, 18> cases{{
      {R"({"token":"t-1"})", R"({"token":"[redacted]"})"},
      {R"({"accessToken" : "a-1","n":1})", R"({"accessToken" : "[redacted]","n":1})"},
      {R"({"access_token":"a\"b","x":"y"})", R"({"access_token":"[redacted]","x":"y"})"},
      {R"({"resumeToken":"r-1"})", R"({"resumeToken":"[redacted]"})"},
      {R"({"Password":"hunter2"})", R"({"Password":"[redacted]"})"},
      {R"({"codeword_proof":"cHJvb2Y="})", R"({"codeword_proof":"[redacted]"})"},
      {R"(body="{\"password\":\"hunter2\",\"user\":\"bob\"}")",
       R"(body="{\"password\":\"[redacted]\",\"user\":\"bob\"}")"},
      {R"(err="{\"Token\": \"t-2\"}")", R"(err="{\"Token\": \"[redacted]\"}")"},
      {"dial token=abc&mode=ws", "dial token=[redacted]&mode=ws"},
      {"login PASSWORD=hunter2 user=bob", "login PASSWORD=[redacted] user=bob"},
      {"codeword=apple,pear", "codeword=[redacted],pear"},
      {"authorization: Bearer eyJ.x.y next", "authorization: Bearer [redacted] next"},
      {"Authorization=Bearer eyJ.x.y", "Authorization=Bearer [redacted]"},
      {R"({"Authorization":"Bearer eyJ.x.y"})", R"({"Authorization":"Bearer [redacted]"})"},
      {"header bearer abc.def sent", "header bearer [redacted] sent"},
      {"my_token=kept because the key differs", "my_token=kept because the key differs"},
      {R"({"user_id":"bob","online":true})", R"({"user_id":"bob","online":true})"},
      {"tokens: 3 left", "tokens: 3 left"},
  }};
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(scrubSecrets(in), want);
  }
}

// Every spelling of a token that the protocol and its services use, and a
// token named in running text, as error texts from a service carry it.
TEST(LogScrub, TokenSpellingsAndTokensInRunningText) {
  const std::array<std::pair<const char*, const char*>, 14> cases{{
      {"GET /events x-resume-token=r-17 session=s",
       "GET /events x-resume-token=[redacted] session=s"},
      {"X-Resume-Token: r-17", "X-Resume-Token: [redacted]"},
      {R"({"X-Resume-Token":"r-17"})", R"({"X-Resume-Token":"[redacted]"})"},
      {R"({"voip_token":"ab12"})", R"({"voip_token":"[redacted]"})"},
      {R"({"refresh_token":"rt-1","access_token":"at-1"})",
       R"({"refresh_token":"[redacted]","access_token":"[redacted]"})"},
      {"auth failed: unknown token tok-a", "auth failed: unknown token [redacted]"},
      {"Token eyJhbGc.eyJzdWI.sig rejected", "Token [redacted] rejected"},
      {"the token 'tok-b' has expired.", "the token '[redacted]' has expired."},
      {R"(invalid token "c2VjcmV0")", R"(invalid token "[redacted]")"},
      {"access token a1b2c3.", "access token [redacted]."},
      // Words of the sentence are not tokens.
      {"token expired", "token expired"},
      {"the token is invalid", "the token is invalid"},
      {"no token", "no token"},
      {"tokens 3 left", "tokens 3 left"},
  }};
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(scrubSecrets(in), want);
  }
}

}  // namespace
}  // namespace kandro::logger
