// The devices screen's rules without a service: reading the session list,
// the order of the other devices, the row texts, the sign-out request and
// the notice for each reply.
#include <array>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "app/account/devices/device_session.h"
#include "app/account/devices/sign_out_request.h"
#include "app/platform/app_language.h"

namespace kandro::account {
namespace {

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

// A session with only its id set.
DeviceSession withId(const char* id) {
  DeviceSession s;
  s.id = QString::fromLatin1(id);
  return s;
}

TEST(DeviceSession, EntriesReadEachMemberByItsType) {
  struct Case {
    const char* name;
    const char* json;
    std::optional<DeviceSession> want;
  };
  const std::array<Case, 7> cases{{
      {"every member",
       R"({"session_id":"s1","device_label":"Desk","platform":"linux","app_version":"2.4",
           "refreshed_at":1700000000,"last_ip":"10.0.0.1","current":true,"online":true,"x":1})",
       DeviceSession{"s1", "Desk", "linux", "2.4", 1700000000, "10.0.0.1", true, true}},
      {"only the id", R"({"session_id":"s2"})", withId("s2")},
      {"members of other types take their defaults",
       R"({"session_id":"s3","device_label":7,"platform":null,"refreshed_at":"1700000000",
           "current":"true","online":1,"last_ip":false})",
       withId("s3")},
      {"a fractional time reads as 0", R"({"session_id":"s4","refreshed_at":12.5})", withId("s4")},
      {"no id", R"({"device_label":"Desk"})", std::nullopt},
      {"an empty id", R"({"session_id":"","device_label":"Desk"})", std::nullopt},
      {"an empty object", "{}", std::nullopt},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeviceSession::fromJson(object(c.json)), c.want);
  }
}

TEST(DeviceSession, ListRepliesThatAreNotASessionListFail) {
  struct Case {
    const char* name;
    std::optional<QString> reply;
    std::optional<size_t> count;
  };
  const std::array<Case, 9> cases{{
      {"two entries and one without an id",
       QString(R"({"sessions":[{"session_id":"a"},{"device_label":"x"},{"session_id":"b"}]})"), 2},
      {"an empty list", QString(R"({"sessions":[]})"), 0},
      {"no text", std::nullopt, std::nullopt},
      {"not JSON", QString("sessions"), std::nullopt},
      {"an array", QString(R"([{"session_id":"a"}])"), std::nullopt},
      {"an empty object", QString("{}"), std::nullopt},
      {"an SDK error", QString(R"({"error":"timeout"})"), std::nullopt},
      {"sessions not an array", QString(R"({"sessions":{"session_id":"a"}})"), std::nullopt},
      {"an entry that is not an object", QString(R"({"sessions":[{"session_id":"a"},"b"]})"),
       std::nullopt},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = parseSessionList(c.reply);
    ASSERT_EQ(got.has_value(), c.count.has_value());
    if (got) {
      EXPECT_EQ(got->size(), *c.count);
    }
  }
}

TEST(DeviceSession, OthersAreNewestFirstAndThisDeviceIsTheFirstCurrent) {
  const auto list = parseSessionList(QString(R"({"sessions":[
      {"session_id":"old","refreshed_at":100},
      {"session_id":"me","current":true,"refreshed_at":900},
      {"session_id":"tie1","refreshed_at":500},
      {"session_id":"never"},
      {"session_id":"me2","current":true},
      {"session_id":"tie2","refreshed_at":500},
      {"session_id":"new","refreshed_at":800}]})"));
  ASSERT_TRUE(list);
  QStringList order;
  for (const auto& s : otherSessions(*list)) order << s.id;
  EXPECT_EQ(order, (QStringList{"new", "tie1", "tie2", "old", "never"}));
  ASSERT_TRUE(currentSession(*list));
  EXPECT_EQ(currentSession(*list)->id, "me");
  EXPECT_FALSE(currentSession({withId("a")}));
}

TEST(DeviceSession, NamesAndSymbols) {
  const std::array<std::pair<const char*, const char*>, 9> platforms{{
      {"ios", "iphone"},
      {"android", "smartphone"},
      {"macos", "desktopcomputer"},
      {"windows", "desktopcomputer"},
      {"linux", "desktopcomputer"},
      {"Linux", "questionmark.app"},
      {"IOS", "questionmark.app"},
      {"", "questionmark.app"},
      {"web", "questionmark.app"},
  }};
  for (const auto& [platform, symbol] : platforms) {
    SCOPED_TRACE(platform);
    DeviceSession s = withId("id");
    s.platform = platform;
    EXPECT_EQ(s.iconName(), symbol);
  }
  DeviceSession unnamed = withId("id");
  EXPECT_EQ(unnamed.displayName(), "Unknown device");
  unnamed.label = "Work laptop";
  EXPECT_EQ(unnamed.displayName(), "Work laptop");
}

TEST(DeviceSession, DetailLineJoinsThePartsThatArePresent) {
  DeviceSession online = withId("id");
  online.online = true;
  EXPECT_EQ(sessionDetail(online), "online");

  DeviceSession full = online;
  full.appVersion = "2.4.0";
  full.lastIP = "192.0.2.7";
  EXPECT_EQ(sessionDetail(full), "Kandro 2.4.0 \u00B7 online \u00B7 192.0.2.7");

  // Offline: when it was last active, in the local time zone.
  DeviceSession never = withId("id");
  never.lastIP = "192.0.2.7";
  const QString when = app::formatLocalizedDate(QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                                                QLocale::ShortFormat, QLocale::ShortFormat);
  EXPECT_EQ(sessionDetail(never), "active " + when + " \u00B7 192.0.2.7");
}

TEST(SignOut, RequestCarriesExactlyTheMembersOfItsChoice) {
  struct Case {
    const char* name;
    PendingSignOut pending;
    bool byEmail;
    const char* codeword;
    const char* want;
  };
  const std::array<Case, 5> cases{{
      {"one device with the phrase",
       {QString("s-2"), false},
       false,
       " lamp river ",
       R"({"codeword":" lamp river ","confirm":"codeword","session_id":"s-2","wipe":false})"},
      {"all others erased",
       {std::nullopt, true},
       false,
       "p",
       R"({"all_others":true,"codeword":"p","confirm":"codeword","wipe":true})"},
      {"an empty phrase is still sent",
       {QString("s-2"), true},
       false,
       "",
       R"({"codeword":"","confirm":"codeword","session_id":"s-2","wipe":true})"},
      {"by e-mail leaves the phrase out",
       {QString("s-2"), false},
       true,
       "typed",
       R"({"confirm":"email","session_id":"s-2","wipe":false})"},
      {"all others by e-mail",
       {std::nullopt, false},
       true,
       "",
       R"({"all_others":true,"confirm":"email","wipe":false})"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject got =
        QJsonDocument::fromJson(signOutRequest(c.pending, c.byEmail, c.codeword)).object();
    EXPECT_EQ(got, object(c.want));
  }
}

TEST(SignOut, NoticeForEachReply) {
  const QString unreachable = "Couldn't reach the server — check your connection and try again";
  const QString tooNew =
      "This device signed in less than a day ago and cannot sign out other devices yet. Try "
      "again in %1 h.";
  struct Case {
    const char* name;
    std::optional<QString> reply;
    std::optional<QString> notice;
  };
  const std::array<Case, 18> cases{{
      {"done", QString(R"({"status":"done","ended":1})"), std::nullopt},
      {"done wins over an error", QString(R"({"status":"done","error":"rate_limited"})"),
       std::nullopt},
      {"link sent", QString(R"({"status":"confirmation_sent"})"),
       "We sent a confirmation link to your account's email. Open it on this device to finish."},
      {"wrong phrase", QString(R"({"error":"invalid_codeword"})"),
       "That recovery phrase doesn't match this account"},
      {"too new, 1 s", QString(R"({"error":"session_too_new","retry_after":1})"), tooNew.arg(1)},
      {"too new, 3600 s", QString(R"({"error":"session_too_new","retry_after":3600})"),
       tooNew.arg(1)},
      {"too new, 3601 s", QString(R"({"error":"session_too_new","retry_after":3601})"),
       tooNew.arg(2)},
      {"too new, no wait", QString(R"({"error":"session_too_new"})"), tooNew.arg(1)},
      {"too new, a text wait", QString(R"({"error":"session_too_new","retry_after":"7200"})"),
       tooNew.arg(1)},
      {"gone", QString(R"({"error":"session_not_found"})"), "That device is already signed out"},
      {"rate limited", QString(R"({"error":"rate_limited"})"),
       "Too many attempts. Try again in a minute."},
      {"too many, 45 s", QString(R"({"error":"too_many_attempts","retry_after":45})"),
       "Too many attempts — try again in 45s"},
      {"too many, no wait", QString(R"({"error":"too_many_attempts"})"),
       "Too many attempts — try again later"},
      {"another status falls to the error",
       QString(R"({"status":"pending","error":"invalid_codeword"})"),
       "That recovery phrase doesn't match this account"},
      {"an unknown code", QString(R"({"error":"email_disposable"})"), unreachable},
      {"neither", QString(R"({"ended":2})"), unreachable},
      {"not JSON", QString("timeout"), unreachable},
      {"no reply", std::nullopt, unreachable},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(signOutNotice(jsonObjectFrom(c.reply)), c.notice);
  }
}

TEST(SignOut, HoursRoundUpWithoutOverflow) {
  EXPECT_EQ(tooNewHours(std::nullopt), 1);
  EXPECT_EQ(tooNewHours(-5), 1);
  EXPECT_EQ(tooNewHours(0), 1);
  EXPECT_EQ(tooNewHours(7200), 2);
  EXPECT_EQ(tooNewHours(7201), 3);
  EXPECT_EQ(tooNewHours(INT64_MAX), INT64_MAX / 3600 + 1);
}

}  // namespace
}  // namespace kandro::account
