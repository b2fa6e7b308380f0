#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/account/registration/credential_export.h"
#include "app/account/registration/policy_document.h"
#include "app/account/registration/registration_error_text.h"
#include "app/client/identity_error.h"

namespace kandro::account {
namespace {

using app::IdentityError;

TEST(RegistrationErrorText, MapsCodesAndLeavesUnknownOnesBare) {
  const std::pair<Error, QString> cases[] = {
      {IdentityError::server("too_many_attempts", 30), "Too many attempts — try again in 30s"},
      {IdentityError::server("too_many_attempts"), "Too many attempts — try again later"},
      {IdentityError::server("username_taken", 5), "That username was just taken — pick another"},
      {IdentityError::server("username_reserved"), "This username is reserved"},
      {IdentityError::server("username_not_allowed"), "This username isn't allowed"},
      {IdentityError::server("email_invalid"), "That email address doesn't look valid"},
      {IdentityError::server("email_disposable"), "Disposable email addresses aren't accepted"},
      {IdentityError::server("token_expired_or_used"),
       "This confirmation link has expired or was already used"},
      {IdentityError::server("wrong_device"), "Open this link on the device where you started"},
      {IdentityError::server("session_not_found"), "session_not_found"},
      {IdentityError::server("Username_Taken"), "Username_Taken"},
      {IdentityError::dialFailed("ws: transport connect: dial tcp: connection refused"),
       "Could not reach the server: Nothing answers at that address — check the server address and "
       "port"},
      {IdentityError::dialFailed(""), "Could not reach the server: The server is not reachable"},
      {IdentityError::badResponse(), "Unexpected response from the server"},
  };
  for (const auto& [error, text] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(registrationErrorText(error), text);
  }
}

TEST(PhraseCsv, QuotesEveryFieldAndEndsWithOneLineFeed) {
  EXPECT_EQ(phraseCsvText("an\"n", std::nullopt, QString("one, two\nthree")),
            "Title,URL,Username,Password,Notes,OTPAuth\n"
            "\"Kandro\",\"https://kandro.org\",\"an\"\"n\",\"\","
            "\"Recovery phrase: one, two\nthree\",\"\"\n");
  EXPECT_EQ(phraseCsvText("ann", QString("pw"), std::nullopt),
            "Title,URL,Username,Password,Notes,OTPAuth\n"
            "\"Kandro\",\"https://kandro.org\",\"ann\",\"pw\",\"Recovery phrase: \",\"\"\n");
}

TEST(PhraseCsv, FileIsForItsOwnerOnly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("Kandro.csv");
  // An existing file that others could read is narrowed too.
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old, longer content than the new one");
  old.close();
  ::chmod(QFile::encodeName(path).constData(), 0644);

  ASSERT_TRUE(writeOwnerOnlyFile(path, "a,b\n"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "a,b\n");
  EXPECT_FALSE(writeOwnerOnlyFile(dir.filePath("missing/Kandro.csv"), "x"));
}

TEST(PolicyPages, StyleGoesBeforeTheHeadEndAndLinksLeaveThePage) {
  const QString dark = styledPolicyHtml("<head></head><body></body>", true);
  EXPECT_EQ(dark,
            "<head><style>.back-link{display:none}.container{padding-top:16px}</style></head>"
            "<body></body>");
  EXPECT_TRUE(styledPolicyHtml("<head></head>", false).contains("body{background:#fff}"));
  EXPECT_EQ(styledPolicyHtml("<p>no head</p>", false), "<p>no head</p>");

  EXPECT_EQ(externalPolicyLink("#conduct"), std::nullopt);
  EXPECT_EQ(externalPolicyLink("about:blank"), std::nullopt);
  EXPECT_EQ(externalPolicyLink("privacy.html"), QUrl("https://kandro.org/privacy.html"));
  EXPECT_EQ(externalPolicyLink("qrc:/kandro/policy/license.html"),
            QUrl("https://kandro.org/license.html"));
  EXPECT_EQ(externalPolicyLink("https://example.org/x"), QUrl("https://example.org/x"));

  PolicyDocument page;
  page.setResource("terms");
  EXPECT_EQ(page.title(), "Terms of Use");
  EXPECT_TRUE(page.html().contains("<style>"));
  EXPECT_TRUE(page.html().contains("name=\"conduct\""));
  EXPECT_FALSE(page.html().contains("back-link\""));
}

}  // namespace
}  // namespace kandro::account
