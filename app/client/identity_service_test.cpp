#include "app/client/identity_service.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/client/confirmation_link_routing.h"
#include "app/platform/file_keychain_store.h"

namespace kandro::app {
namespace {

QJsonObject parse(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

TEST(IdentityDialConfiguration, CarriesTheLabelKeysOnlyWithALabel) {
  const IdentityService::Target target{"chat.example:8443", true, "auto"};
  const QJsonObject bare =
      parse(IdentityService::dialConfiguration(target, 20000, std::nullopt, "sec"));
  EXPECT_EQ(bare.keys(), (QStringList{"addr", "device_secret", "insecure", "mode", "timeout_ms"}));
  EXPECT_EQ(bare["addr"].toString(), "chat.example:8443");
  EXPECT_EQ(bare["mode"].toString(), "auto");
  EXPECT_TRUE(bare["insecure"].toBool());
  EXPECT_EQ(bare["timeout_ms"].toInteger(), 20000);
  EXPECT_EQ(bare["device_secret"].toString(), "sec");

  const QJsonObject labelled =
      parse(IdentityService::dialConfiguration(target, 75000, QString("desk"), ""));
  EXPECT_EQ(labelled.keys(), (QStringList{"addr", "app_version", "device_label", "device_secret",
                                          "insecure", "mode", "platform", "timeout_ms"}));
  EXPECT_EQ(labelled["device_label"].toString(), "desk");
  EXPECT_EQ(labelled["platform"].toString(), "linux");
  EXPECT_EQ(labelled["app_version"].toString(), "2.4.0");  // set by the test entry
  EXPECT_EQ(labelled["device_secret"].toString(), "");
}

TEST(IdentityReply, DecodesErrorsAndRejectsWhatIsNotAnObject) {
  struct Case {
    const char* name;
    QByteArray reply;
    std::optional<IdentityError::Kind> kind;  // none: success
    std::string code;
    std::optional<int64_t> retryAfter;
  };
  const Case cases[] = {
      {"code with retry", R"({"error":"username_taken","retry_after":30})",
       IdentityError::Kind::server, "username_taken", 30},
      {"bare code", R"({"error":"email_disposable"})", IdentityError::Kind::server,
       "email_disposable", std::nullopt},
      {"retry that is not an integer", R"({"error":"x","retry_after":"30"})",
       IdentityError::Kind::server, "x", std::nullopt},
      {"numeric error is success", R"({"error":5,"status":"done"})", std::nullopt, "", {}},
      {"no error is success", R"({"status":"done"})", std::nullopt, "", {}},
      {"array", R"([{"error":"x"}])", IdentityError::Kind::badResponse, "", {}},
      {"not JSON", "status: done", IdentityError::Kind::badResponse, "", {}},
      {"empty", "", IdentityError::Kind::badResponse, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<QJsonObject> got = IdentityService::decodeReply(c.reply);
    if (!c.kind) {
      ASSERT_TRUE(got.ok());
      EXPECT_EQ((*got)["status"].toString(), "done");
      continue;
    }
    ASSERT_FALSE(got.ok());
    const auto* e = errors::as<IdentityError>(got.error());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, *c.kind);
    EXPECT_EQ(e->code, c.code);
    EXPECT_EQ(e->retryAfter, c.retryAfter);
  }
}

TEST(IdentityReply, WipeIsRequestedOnlyByARevokedSessionWithWipeTrue) {
  const std::pair<QByteArray, bool> cases[] = {
      {R"({"error":"session_revoked","wipe":true})", true},
      {R"({"error":"session_revoked","wipe":false})", false},
      {R"({"error":"session_revoked"})", false},
      {R"({"error":"session_revoked","wipe":"true"})", false},
      {R"({"error":"session_not_found","wipe":true})", false},
      {R"([{"error":"session_revoked","wipe":true}])", false},
      {"not json", false},
  };
  for (const auto& [reply, wipe] : cases) {
    SCOPED_TRACE(reply.toStdString());
    EXPECT_EQ(identityReplyRequestsWipe(reply), wipe);
  }
}

TEST(IdentityReaders, RegistrationResultTakesTheReplyPhraseElseTheCallers) {
  const QJsonObject full =
      parse(R"({"username":"ann","password":"pw","session_id":"s","access_token":"a",)"
            R"("refresh_token":"r","codeword":"from service"})");
  auto got = IdentityService::registrationResult(full, "local words");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->codeword, "from service");
  EXPECT_EQ(got->username, "ann");
  EXPECT_EQ(got->refreshToken, "r");

  QJsonObject noPhrase = full;
  noPhrase.remove("codeword");
  EXPECT_EQ(IdentityService::registrationResult(noPhrase, " \tlocal words\t ")->codeword,
            "local words");
  EXPECT_FALSE(IdentityService::registrationResult(noPhrase, ""));
  // A caller's phrase of blanks only (recovery redeem) gives an empty phrase.
  EXPECT_EQ(IdentityService::registrationResult(noPhrase, " ")->codeword, "");

  QJsonObject noSession = full;
  noSession.remove("session_id");
  EXPECT_FALSE(IdentityService::registrationResult(noSession, "x"));
}

TEST(IdentityReaders, LoginAndRefreshNeedEveryField) {
  const QJsonObject login =
      parse(R"({"session_id":"s","access_token":"a","refresh_token":"r","expires_in":900})");
  ASSERT_TRUE(IdentityService::loginResult(login));
  EXPECT_EQ(IdentityService::loginResult(login)->expiresIn, 900);
  QJsonObject textLifetime = login;
  textLifetime["expires_in"] = "900";
  EXPECT_FALSE(IdentityService::loginResult(textLifetime));
  EXPECT_TRUE(IdentityService::refreshResult(login));
  EXPECT_FALSE(IdentityService::loginResult(parse(R"({"access_token":"a","refresh_token":"r",
                                                      "expires_in":900})")));

  EXPECT_TRUE(IdentityService::isConfirmationSent(parse(R"({"status":"confirmation_sent"})")));
  EXPECT_FALSE(IdentityService::isConfirmationSent(parse(R"({"status":"sent"})")));
  EXPECT_EQ(IdentityService::isAvailable(parse(R"({"available":false})")), false);
  EXPECT_EQ(IdentityService::isAvailable(parse(R"({"available":"yes"})")), std::nullopt);
}

TEST(DeviceSecret, IsMadeOnceAndOutlivesTheProcess) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("keychain.json");
  QString first;
  {
    DeviceSecret secret(std::make_shared<FileKeychainStore>(path));
    first = secret.value();
    EXPECT_EQ(secret.value(), first);
  }
  EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(first).hasMatch())
      << first.toStdString();
  // The next start reads it back.
  DeviceSecret again(std::make_shared<FileKeychainStore>(path));
  EXPECT_EQ(again.value(), first);
}

// A keychain whose writes fail: the secret is not kept, so the next call
// tries again and a later success is kept.
class RefusingKeychain : public MemoryKeychainStore {
 public:
  bool refuse = true;
  bool write(const QString& s, const QString& a, const QByteArray& d) override {
    return !refuse && MemoryKeychainStore::write(s, a, d);
  }
};

TEST(DeviceSecret, AFailedKeychainGivesEmptyAndIsRetried) {
  auto keychain = std::make_shared<RefusingKeychain>();
  DeviceSecret secret(keychain);
  EXPECT_EQ(secret.value(), "");
  keychain->refuse = false;
  const QString made = secret.value();
  EXPECT_EQ(made.size(), 43);
  EXPECT_EQ(keychain->read(DeviceSecret::kService, DeviceSecret::kAccount), made.toLatin1());
}

TEST(ConfirmationLink, TakesTheTokenOfAConfirmationLinkOnly) {
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"https://kandro.org/confirm?token=abc", QString("abc")},
      {"HTTPS://Kandro.ORG/confirm?type=email_change&token=abc", QString("abc")},
      {"https://kandro.org:8443/confirm?token=a%20b#x", QString("a b")},
      {"https://kandro.org/confirm/?token=abc", std::nullopt},
      {"https://kandro.org/CONFIRM?token=abc", std::nullopt},
      {"https://kandro.org/confirm?token=&token=abc", std::nullopt},
      {"http://kandro.org/confirm?token=abc", std::nullopt},
      {"https://example.org/confirm?token=abc", std::nullopt},
      {"abc123", std::nullopt},
      {"https://kandro.org/confirm", std::nullopt},
      {"https://kandro.org/confirm?type=email_change", std::nullopt},
      {"https://user@KANDRO.org/confirm?token=abc&token=def&x=1", QString("abc")},
      {"https://kandro.org.evil.example/confirm?token=abc", std::nullopt},
  };
  for (const auto& [link, token] : cases) {
    SCOPED_TRACE(link);
    EXPECT_EQ(confirmationToken(link), token);
  }
}

TEST(ConfirmationLink, TypeIsTheFirstNonEmptyTypeItem) {
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"https://kandro.org/confirm?token=t&type=email_change", QString("email_change")},
      {"https://kandro.org/confirm?type=EMAIL_CHANGE&token=t", QString("EMAIL_CHANGE")},
      {"https://kandro.org/confirm?token=t&type=remote_logout&type=recovery_redeem",
       QString("remote_logout")},
      {"https://kandro.org/confirm?token=t&type=", std::nullopt},
      {"https://kandro.org/confirm?token=t", std::nullopt},
  };
  for (const auto& [link, type] : cases) {
    SCOPED_TRACE(link);
    EXPECT_EQ(confirmationType(link), type);
  }
}

TEST(ConfirmationLink, RemoteLogoutNoticeSaysHowItEnded) {
  const QString unreachable = "Couldn't reach the server — check your connection and try again";
  const std::pair<Result<int64_t>, QString> cases[] = {
      {int64_t{2}, "Signed out on other devices: 2"},
      {int64_t{0}, "Signed out on other devices: 0"},
      {IdentityError::server("token_expired_or_used"),
       "This confirmation link has expired or was already used"},
      {IdentityError::server("invalid_codeword"), unreachable},
      {IdentityError::dialFailed("connection refused"), unreachable},
      {IdentityError::badResponse(), unreachable},
  };
  for (const auto& [outcome, text] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(remoteLogoutNotice(outcome), text);
  }
}

}  // namespace
}  // namespace kandro::app
