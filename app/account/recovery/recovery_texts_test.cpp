// The recovery sheet's error texts and the key-backup event messages.
#include <gtest/gtest.h>

#include <limits>

#include "app/account/recovery/backup_event_text.h"
#include "app/account/recovery/recovery_error_text.h"
#include "app/client/identity_error.h"

namespace kandro::account {
namespace {

using app::IdentityError;

TEST(RecoveryErrorText, MapsCodesAndLeavesUnknownOnesBare) {
  const std::pair<Error, QString> cases[] = {
      {IdentityError::server("invalid_credentials"), "Unknown username or wrong recovery phrase"},
      {IdentityError::server("token_expired_or_used"),
       "This recovery link has expired or was already used"},
      {IdentityError::server("wrong_device"), "Open this link on the device where you started"},
      {IdentityError::server("too_many_attempts", 30), "Too many attempts — try again in 30s"},
      {IdentityError::server("too_many_attempts"), "Too many attempts — try again later"},
      {IdentityError::server("Invalid_Credentials"), "Invalid_Credentials"},
      {IdentityError::server("need_codeword"), "need_codeword"},
      {IdentityError::dialFailed("ws: transport connect: dial tcp: connection refused"),
       "Could not reach the server: Nothing answers at that address — check the server address and "
       "port"},
      {IdentityError::badResponse(), "Unexpected response from the server"},
  };
  for (const auto& [error, text] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(recoveryErrorText(error), text);
  }
}

TEST(BackupEventText, GivesMessagesOnlyForRefusals) {
  const QString connection = "Couldn't reach the server — check your connection and try again";
  struct Case {
    std::optional<QString> event;
    std::optional<QString> text;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"invalid_codeword", "This is not your recovery phrase"},
      {"Invalid_codeword", std::nullopt},
      {"invalid_codeword ", std::nullopt},
      {"none", "No chat backup was found for this account."},
      {"invalid_password", "Wrong password"},
      {"failed", connection},
      {"codeword_old", connection},
      {"too_large", connection},
      {"key_changed", connection},
      {"codeword_set", std::nullopt},
      {"restored", std::nullopt},
      {"uploaded", std::nullopt},
      {"password_required", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.value_or("(no event)").toStdString());
    EXPECT_EQ(backupEventText(c.event, 0), c.text);
  }
}

TEST(BackupEventText, TooManyAttemptsRoundsUpToWholeMinutes) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const std::pair<int64_t, int64_t> cases[] = {
      {0, 1},
      {1, 1},
      {60, 1},
      {61, 2},
      {3600, 60},
      {-5, 1},
      {std::numeric_limits<int64_t>::min(), 1},
      {kMax, kMax / 60 + 1},  // no overflow into a negative count
  };
  for (const auto& [retryAfter, minutes] : cases) {
    SCOPED_TRACE(retryAfter);
    EXPECT_EQ(backupEventText(QString("too_many_attempts"), retryAfter),
              QString("Too many attempts. Try again in %1 min.").arg(minutes));
  }
}

}  // namespace
}  // namespace kandro::account
