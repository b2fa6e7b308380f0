// The error and password-changed documents, byte for byte.
#include "sdk/mobile/identity_documents.h"

#include <gtest/gtest.h>

#include <array>

#include "pkg/frame/records_identity.h"
#include "sdk/client/account/identity_error.h"

namespace kandro::mobile {
namespace {

TEST(IdentityDocuments, ErrorDocumentKeepsOnlyWhatIsSet) {
  struct Case {
    const char* name;
    Error err;
    std::string want;
  };
  const std::array<Case, 6> cases{{
      {"code alone", client::makeIdentityError("invalid_credentials"),
       R"({"error":"invalid_credentials"})"},
      {"code and retry-after", client::makeIdentityError("rate_limited", 30),
       R"({"error":"rate_limited","retry_after":30})"},
      {"negative retry-after left out", client::makeIdentityError("rate_limited", -5),
       R"({"error":"rate_limited"})"},
      {"wipe", client::makeIdentityError("session_revoked", 0, true),
       R"({"error":"session_revoked","wipe":true})"},
      {"wrapped identity error",
       errors::wrap(client::makeIdentityError("session_revoked", 7, true), "refresh"),
       R"({"error":"session_revoked","retry_after":7,"wipe":true})"},
      {"local failure text, escaped", errors::make("identity: server error: \"x\"\n"),
       R"({"error":"identity: server error: \"x\"\n"})"},
  }};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(identityErrorJSON(k.err), k.want);
  }
}

TEST(IdentityDocuments, AccountAnswersPassTheirRecordWhole) {
  // Unlike identity answers, an account answer's own error stays in it.
  frame::IdentityLogoutResult r;
  r.Error = "invalid_codeword";
  r.RetryAfter = 10;
  EXPECT_EQ(identityResultJSON(Result<frame::IdentityLogoutResult>(r)),
            R"({"error":"invalid_codeword","retry_after":10})");
  EXPECT_EQ(identityResultJSON(Result<frame::IdentityTermsResult>(frame::IdentityTermsResult{})),
            "{}");
  EXPECT_EQ(identityResultJSON(
                Result<frame::IdentityTermsResult>(errors::make("no answer from the server"))),
            R"({"error":"no answer from the server"})");
}

TEST(IdentityDocuments, PasswordChangedDocument) {
  struct Case {
    const char* name;
    std::string access, refresh;
    int64_t expiresIn;
    std::string error, want;
  };
  const std::array<Case, 3> cases{{
      {"new tokens", "a1", "r1", 3600, "",
       R"({"access_token":"a1","expires_in":3600,"refresh_token":"r1"})"},
      {"every key even when empty", "", "", 0, "",
       R"({"access_token":"","expires_in":0,"refresh_token":""})"},
      {"error alone", "a1", "r1", 3600, "invalid_codeword", R"({"error":"invalid_codeword"})"},
  }};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(passwordChangedJSON(k.access, k.refresh, k.expiresIn, k.error), k.want);
  }
}

}  // namespace
}  // namespace kandro::mobile
