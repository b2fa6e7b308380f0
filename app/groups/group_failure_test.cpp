#include "app/groups/group_failure.h"

#include <array>

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "app/platform/app_language.h"
#include "app/platform/app_paths.h"

namespace kandro::groups {
namespace {

TEST(GroupFailureTest, ReasonsTable) {
  struct Case {
    const char* name;
    std::optional<std::string> reason;
    const char* text;
  };
  const std::array cases{
      Case{"absent", std::nullopt, "The request failed. Try again."},
      Case{"empty", "", "The request failed. Try again."},
      Case{"disconnected", "disconnected", "No connection to the server. Try again."},
      Case{"time-out", "no answer from the server", "No connection to the server. Try again."},
      Case{"no groups", "groups are not available on this connection",
           "No connection to the server. Try again."},
      Case{"full", "group is full", "This group is full."},
      Case{"sdk wording of no encryption", "e2ee: encrypted groups are not available",
           "Encrypted groups are not available on this device yet."},
      Case{"member limit", "an encrypted group holds at most 1024 members",
           "An encrypted group holds at most 1024 members."},
      Case{"capitalised listed reason is shown as received", "Group is full", "Group is full"},
      Case{"listed reason with a full stop", "group is full.", "Group is full."},
      Case{"unlisted two words", "server busy", "Server busy"},
      Case{"digit first", "42 reasons", "42 reasons"},
      Case{"accented first letter", "\xC3\xA9t\xC3\xA9 rat\xC3\xA9",
           "\xC3\x89t\xC3\xA9 rat\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureText(c.reason).toStdString(), c.text);
  }
}

TEST(GroupFailureTest, KnownSentencesFollowTheAppLanguage) {
  QDir(app::appGroupFolder()).removeRecursively();
  app::setTranslationFolder(QStringLiteral(KANDRO_APP_GROUPS_TESTDATA "/i18n"));
  app::setAppLanguage(QString("de"));
  EXPECT_EQ(failureText("group is full"), QString::fromUtf8("Diese Gruppe ist voll."));
  // Unlisted reasons are never looked up.
  EXPECT_EQ(failureText("This group is full."), "This group is full.");
  app::setAppLanguage(QString("fr"));
  EXPECT_EQ(failureText("group is full"), "This group is full.");
  app::setAppLanguage(std::nullopt);
  app::setTranslationFolder(":/i18n");
}

}  // namespace
}  // namespace kandro::groups
