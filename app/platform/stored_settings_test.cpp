#include "app/platform/stored_settings.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

namespace kandro::app {
namespace {

struct Declared {
  QString key;
  QVariant fallback;
};

template <typename T>
Declared declared(const stored::Setting<T>& setting) {
  return {setting.name(), QVariant::fromValue(setting.fallbackValue())};
}

template <typename T>
Declared declared(const stored::SettingFamily<T>& family) {
  return {QString::fromLatin1(family.prefix), QVariant::fromValue(family.fallbackValue())};
}

// Each declaration against the key and the missing-key value that settings
// files written by earlier versions of the app rely on. A family is given by
// its prefix.
TEST(StoredSettingsTest, KeysAndFallbacksAreThoseOfExistingFiles) {
  using namespace stored;
  const QString noText;
  const struct {
    Declared setting;
    const char* key;
    QVariant fallback;
  } cases[] = {
      {declared(kSavedAddr), "kandro_saved_addr", noText},
      {declared(kSavedSelfId), "kandro_saved_selfId", noText},
      {declared(kSavedSkipTls), "kandro_saved_skipTls", false},
      {declared(kSavedTransport), "kandro_saved_transport", QString("auto")},
      {declared(kAutoConnect), "kandro_auto_connect", true},
      {declared(kDebugMode), "debugMode", false},
      {declared(kHasEverConnected), "kandro_has_ever_connected", false},
      {declared(kInstallWatermarksChecked), "kandro_install_watermarks_checked", false},
      {declared(kPushDeviceToken), "kandro_apns_device_token_hex", noText},
      {declared(kPushVoipToken), "kandro_apns_voip_token_hex", noText},
      {declared(kRemoteWipePending), "kandro_remote_wipe_pending", false},
      {declared(kAllPermissionsAsked), "kandro_all_permissions_asked", false},
      {declared(kTermsAccepted), "kandro_terms_accepted_", noText},
      {declared(kReportedVersion), "session.reportedVersion.", noText},
      {declared(kECHConfig), "ech.config.", noText},
      {declared(kECHBlockedNotice), "ech.blockedNotice.", QDateTime()},
      {declared(kDeviceReady), "e2ee.deviceReady", false},
      {declared(kProtectChatsOfferedAt), "protectChatsOfferedAt", 0.0},
      {declared(kAppLanguage), "kandro_app_language", noText},
      {declared(kAppleLanguages), "AppleLanguages", QStringList()},
      {declared(kBadgeCount), "kandro_badge_count", qint64{0}},
      {declared(kAppTheme), "appTheme", noText},
      {declared(kChatWallpaper), "chatWallpaper", QString("none")},
      {declared(kChatWallpaperByChat), "chatWallpaperByChat", QVariantMap()},
      {declared(kFilePreviewFrame), "Kandro.FilePreview", QByteArray()},
      {declared(kSendWithReturn), "mac.sendWithReturn", false},
      {declared(kDefaultReaction), "defaultReaction", QString::fromUtf8("\u2764\uFE0F")},
      {declared(kReactionPanel), "reactionPanel", QStringList()},
      {declared(kReactionUses), "reactionUses", QVariantMap()},
      {declared(kComposerButtonIsEditor), "composerButtonIsEditor", false},
      {declared(kComposerRecordKind), "composerRecordKind", QString("videoNote")},
      {declared(kExpiredFileIds), "expiredFileIds.", QStringList()},
      {declared(kReadReceipts), "readReceiptsEnabled", true},
      {declared(kMediaPickerTab), "mediaPickerTab", QString("emoji")},
      {declared(kRecentEmoji), "recentEmoji", QStringList()},
      {declared(kMediaIdentities), "mediaIdentities", QVariantMap()},
      {declared(kHiddenGIFs), "hiddenGIFs", QStringList()},
      {declared(kMediaCaptions), "mediaCaptions", QVariantMap()},
      {declared(kVideosOnCellular), "mediaAutoDownloadVideosOnCellular", false},
      {declared(kMediaKeepDays), "mediaKeepDays", 90},
      {declared(kCameraId), "mac.cameraId", noText},
      {declared(kSoundsEnabled), "kandro_notifications_sound_enabled", true},
      {declared(kSoundVolume), "kandro_notification_volume", 0.8},
      {declared(kSoundChoice), "kandro_sound_choice_", noText},
      {declared(kVibration), "kandro_vibration_enabled_", true},
      {declared(kTranscriptionConsent), "transcriptionServerConsent", false},
      {declared(kTranscriptionLanguages), "transcriptionLanguages", noText},
      {declared(kTranscriptionChatLanguage), "transcriptionChatLanguage", noText},
      {declared(kContactsCursor), "contactsSync.cursor.", noText},
      {declared(kContactsPendingDeletes), "contactsSync.deletes.", QVariantMap()},
      {declared(kBlockedIds), "blockList.ids.", QStringList()},
      {declared(kHideBlockedActivity), "blockList.hideActivity.", false},
      {declared(kChannelPostsBackfilled), "groups.channelPostsBackfilled.v13", false},
      {declared(kDiagnosticLogEnabled), "diagnosticLog.enabled", true},
  };
  QStringList keys;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.setting.key.toStdString(), c.key);
    EXPECT_STREQ(c.setting.fallback.typeName(), c.fallback.typeName());
    EXPECT_EQ(c.setting.fallback, c.fallback)
        << c.setting.fallback.toString().toStdString() << " instead of "
        << c.fallback.toString().toStdString();
    keys << c.setting.key;
  }
  // No two declarations share a key.
  keys.removeDuplicates();
  EXPECT_EQ(keys.size(), static_cast<qsizetype>(std::size(cases)));
}

class StoredSettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  QString path() const { return dir.path() + "/user.ini"; }

  // The file's lines as written, the [General] header left out.
  QStringList lines() {
    QFile file(path());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList out = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    out.removeAll("[General]");
    out.sort();
    return out;
  }

  QTemporaryDir dir;
};

// What `write` puts in an INI file is what the app wrote before the
// declarations: a Boolean as a word, numbers as digits, a list of one text as
// that text, a family's key as prefix and id.
TEST_F(StoredSettingsFileTest, WritesTheFormatsExistingFilesHold) {
  {
    QSettings settings(path(), QSettings::IniFormat);
    stored::write(settings, stored::kAutoConnect, false);
    stored::write(settings, stored::kSoundVolume, 0.25);
    stored::write(settings, stored::kBadgeCount, qint64{7});
    stored::write(settings, stored::kMediaKeepDays, 30);
    stored::write(settings, stored::kSavedTransport, QString("ws"));
    stored::write(settings, stored::kAppleLanguages, QStringList{"de"});
    stored::write(settings, stored::kBlockedIds, "me", QStringList{"a", "b"});
    stored::write(settings, stored::kVibration, "message", false);
  }
  EXPECT_EQ(lines(), (QStringList{"AppleLanguages=de", "blockList.ids.me=a, b",
                                  "kandro_auto_connect=false", "kandro_badge_count=7",
                                  "kandro_notification_volume=0.25", "kandro_saved_transport=ws",
                                  "kandro_vibration_enabled_message=false", "mediaKeepDays=30"}));
}

// A file as an earlier version wrote it reads back through the declarations;
// a missing key reads as the declared fallback.
TEST_F(StoredSettingsFileTest, ReadsExistingFilesAndFallsBackWhenMissing) {
  {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[General]\n"
        "kandro_auto_connect=false\n"
        "debugMode=true\n"
        "kandro_notification_volume=0.25\n"
        "kandro_badge_count=7\n"
        "kandro_saved_transport=quic\n"
        "AppleLanguages=de\n"
        "blockList.ids.me=a, b\n"
        "kandro_vibration_enabled_message=false\n");
  }
  const QSettings settings(path(), QSettings::IniFormat);
  EXPECT_FALSE(stored::read(settings, stored::kAutoConnect));
  EXPECT_TRUE(stored::read(settings, stored::kDebugMode));
  EXPECT_DOUBLE_EQ(stored::read(settings, stored::kSoundVolume), 0.25);
  EXPECT_EQ(stored::read(settings, stored::kBadgeCount), 7);
  EXPECT_EQ(stored::read(settings, stored::kSavedTransport), QString("quic"));
  EXPECT_EQ(stored::read(settings, stored::kAppleLanguages), QStringList{"de"});
  EXPECT_EQ(stored::read(settings, stored::kBlockedIds, "me"), (QStringList{"a", "b"}));
  EXPECT_FALSE(stored::read(settings, stored::kVibration, "message"));

  EXPECT_TRUE(stored::read(settings, stored::kVibration, "incomingCall"));
  EXPECT_TRUE(stored::read(settings, stored::kReadReceipts));
  EXPECT_EQ(stored::read(settings, stored::kComposerRecordKind), QString("videoNote"));
  EXPECT_EQ(stored::read(settings, stored::kMediaKeepDays), 90);
  EXPECT_TRUE(stored::read(settings, stored::kSavedSelfId).isEmpty());
  EXPECT_TRUE(stored::read(settings, stored::kBlockedIds, "you").isEmpty());
}

template <typename S, typename V>
concept Writable = requires(QSettings& settings, const S& setting, V value) {
  stored::write(settings, setting, value);
};

// A value of another type never reaches a declared key (a text would turn
// into a Boolean that is always true).
static_assert(Writable<stored::Setting<bool>, bool>);
static_assert(!Writable<stored::Setting<bool>, const char*>);
static_assert(!Writable<stored::Setting<bool>, QString>);
static_assert(!Writable<stored::Setting<qint64>, int>);
static_assert(!Writable<stored::Setting<QString>, const char*>);

}  // namespace
}  // namespace kandro::app
