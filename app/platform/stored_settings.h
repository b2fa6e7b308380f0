// Every value the app keeps in a settings file, declared once: its key, the
// type it is read as and the value a missing key reads as. Readers and
// writers name the declaration (`read(settings, stored::kAutoConnect)`),
// never the key's text; the keys and the formats below are what existing
// settings files hold, so they never change.
//
// Most values live in the user's settings file (`openUserSettings()`); the
// declarations say where another file keeps them. A value that is kept per
// account, chat or event is a `SettingFamily`: its key is the prefix followed
// by the id.
//
// Readers whose stored text needs more than a conversion (an INI file keeps a
// Boolean as a word, a volume may be any text) read `settings.value(key)`
// themselves and fall back to `fallback` as declared here.
//
// Thread safety: constants and free functions over the caller's QSettings,
// which the caller uses on one thread.
#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <concepts>
#include <type_traits>

namespace kandro::app::stored {

// What a missing key reads as: a plain value for numbers and Booleans, UTF-8
// text for text, and the empty value for lists, maps and bytes.
template <typename T>
using FallbackOf =
    std::conditional_t<std::is_arithmetic_v<T>, T,
                       std::conditional_t<std::is_same_v<T, QString>, const char*, std::nullptr_t>>;

template <typename T>
T fallbackValue(FallbackOf<T> fallback) {
  if constexpr (std::is_arithmetic_v<T>) {
    return fallback;
  } else if constexpr (std::is_same_v<T, QString>) {
    return QString::fromUtf8(fallback);
  } else {
    return T{};
  }
}

template <typename T>
struct Setting {
  const char* key;
  FallbackOf<T> fallback{};

  QString name() const { return QString::fromLatin1(key); }
  T fallbackValue() const { return stored::fallbackValue<T>(fallback); }
};

// One value per id: the key is `prefix` followed by the id.
template <typename T>
struct SettingFamily {
  const char* prefix;
  FallbackOf<T> fallback{};

  QString keyFor(const QString& id) const { return QString::fromLatin1(prefix) + id; }
  T fallbackValue() const { return stored::fallbackValue<T>(fallback); }
};

// The stored value converted to T, or the fallback when the key is missing.
template <typename T>
T read(const QSettings& settings, const Setting<T>& setting) {
  return settings.value(setting.name(), QVariant::fromValue(setting.fallbackValue()))
      .template value<T>();
}

template <typename T>
T read(const QSettings& settings, const SettingFamily<T>& family, const QString& id) {
  return settings.value(family.keyFor(id), QVariant::fromValue(family.fallbackValue()))
      .template value<T>();
}

// Stores a value of the declared type; no other type converts to it (a text
// is never stored as a Boolean by accident).
template <typename T, typename V>
requires std::same_as<std::remove_cvref_t<V>, T>
void write(QSettings& settings, const Setting<T>& setting, V&& value) {
  settings.setValue(setting.name(), QVariant::fromValue(value));
}

template <typename T, typename V>
requires std::same_as<std::remove_cvref_t<V>, T>
void write(QSettings& settings, const SettingFamily<T>& family, const QString& id, V&& value) {
  settings.setValue(family.keyFor(id), QVariant::fromValue(value));
}

// --- Connection and sign-in ---

// The server address last connected to; a missing one reads as the
// service's own host.
inline constexpr Setting<QString> kSavedAddr{"kandro_saved_addr"};
// The signed-in user's id; empty when signed out.
inline constexpr Setting<QString> kSavedSelfId{"kandro_saved_selfId"};
inline constexpr Setting<bool> kSavedSkipTls{"kandro_saved_skipTls", false};
// "auto", "ws" or "quic".
inline constexpr Setting<QString> kSavedTransport{"kandro_saved_transport", "auto"};
inline constexpr Setting<bool> kAutoConnect{"kandro_auto_connect", true};
inline constexpr Setting<bool> kDebugMode{"debugMode", false};
inline constexpr Setting<bool> kHasEverConnected{"kandro_has_ever_connected", false};
// The receipts' watermarks of an install were checked once.
inline constexpr Setting<bool> kInstallWatermarksChecked{"kandro_install_watermarks_checked",
                                                         false};
// The push tokens, as hexadecimal text.
inline constexpr Setting<QString> kPushDeviceToken{"kandro_apns_device_token_hex"};
inline constexpr Setting<QString> kPushVoipToken{"kandro_apns_voip_token_hex"};
// A wipe the service asked for that has not been carried out yet.
inline constexpr Setting<bool> kRemoteWipePending{"kandro_remote_wipe_pending", false};
inline constexpr Setting<bool> kAllPermissionsAsked{"kandro_all_permissions_asked", false};
// The terms version the user (the id) accepted.
inline constexpr SettingFamily<QString> kTermsAccepted{"kandro_terms_accepted_"};
// The app version last reported for the user (the id).
inline constexpr SettingFamily<QString> kReportedVersion{"session.reportedVersion."};
// The account's Encrypted Client Hello configuration, text (empty for the
// standard mode).
inline constexpr SettingFamily<QString> kECHConfig{"ech.config."};
// When the account's notice that the network blocks it was last allowed.
inline constexpr SettingFamily<QDateTime> kECHBlockedNotice{"ech.blockedNotice."};

// --- Encryption ---

inline constexpr Setting<bool> kDeviceReady{"e2ee.deviceReady", false};
// When the offer to protect the chats was last shown, seconds since 1970.
inline constexpr Setting<double> kProtectChatsOfferedAt{"protectChatsOfferedAt", 0.0};

// --- Language (the app group's defaults.ini, and the user's list) ---

// The app's language code, in the app group's settings.
inline constexpr Setting<QString> kAppLanguage{"kandro_app_language"};
// The preferred-language list, in the user's settings.
inline constexpr Setting<QStringList> kAppleLanguages{"AppleLanguages"};
// The unread count for the launcher, in the app group's settings.
inline constexpr Setting<qint64> kBadgeCount{"kandro_badge_count", 0};

// --- Appearance ---

// "system", "light" or "dark"; anything else reads as the system's.
inline constexpr Setting<QString> kAppTheme{"appTheme"};
// The wallpaper of chats without their own, "none" when missing.
inline constexpr Setting<QString> kChatWallpaper{"chatWallpaper", "none"};
// A map from chat key to wallpaper id.
inline constexpr Setting<QVariantMap> kChatWallpaperByChat{"chatWallpaperByChat"};
// The file preview window's geometry.
inline constexpr Setting<QByteArray> kFilePreviewFrame{"Kandro.FilePreview"};

// --- Messages and the composer ---

inline constexpr Setting<bool> kSendWithReturn{"mac.sendWithReturn", false};
// The double tap's reaction.
inline constexpr Setting<QString> kDefaultReaction{"defaultReaction", "\u2764\uFE0F"};
// The quick-reaction panel, a list of emoji.
inline constexpr Setting<QStringList> kReactionPanel{"reactionPanel"};
// How often each emoji was used, a map from emoji to count.
inline constexpr Setting<QVariantMap> kReactionUses{"reactionUses"};
// These two live in the default QSettings of the application (`QSettings()`).
inline constexpr Setting<bool> kComposerButtonIsEditor{"composerButtonIsEditor", false};
// "videoNote" or "voice".
inline constexpr Setting<QString> kComposerRecordKind{"composerRecordKind", "videoNote"};
// The account's (the id's) files the service no longer has, a list of ids.
inline constexpr SettingFamily<QStringList> kExpiredFileIds{"expiredFileIds."};
inline constexpr Setting<bool> kReadReceipts{"readReceiptsEnabled", true};

// --- Media ---

// "emoji", "gifs" or "stickers".
inline constexpr Setting<QString> kMediaPickerTab{"mediaPickerTab", "emoji"};
inline constexpr Setting<QStringList> kRecentEmoji{"recentEmoji"};
inline constexpr Setting<QVariantMap> kMediaIdentities{"mediaIdentities"};
inline constexpr Setting<QStringList> kHiddenGIFs{"hiddenGIFs"};
inline constexpr Setting<QVariantMap> kMediaCaptions{"mediaCaptions"};
inline constexpr Setting<bool> kVideosOnCellular{"mediaAutoDownloadVideosOnCellular", false};
// How long downloaded media is kept, days.
inline constexpr Setting<int> kMediaKeepDays{"mediaKeepDays", 90};
// The chosen camera's id; empty for the system's default.
inline constexpr Setting<QString> kCameraId{"mac.cameraId"};

// --- Sounds ---

// Off only when stored as false.
inline constexpr Setting<bool> kSoundsEnabled{"kandro_notifications_sound_enabled", true};
inline constexpr Setting<double> kSoundVolume{"kandro_notification_volume", 0.8};
// The sound of an event (the id is the event's raw name), the sound's raw name.
inline constexpr SettingFamily<QString> kSoundChoice{"kandro_sound_choice_"};
// Whether an event (the id) vibrates.
inline constexpr SettingFamily<bool> kVibration{"kandro_vibration_enabled_", true};

// --- Speech ---

inline constexpr Setting<bool> kTranscriptionConsent{"transcriptionServerConsent", false};
// JSON text: the chosen languages.
inline constexpr Setting<QString> kTranscriptionLanguages{"transcriptionLanguages"};
// JSON text: a language per chat.
inline constexpr Setting<QString> kTranscriptionChatLanguage{"transcriptionChatLanguage"};

// --- People and groups ---

// The contact sync's cursor of the user (the id).
inline constexpr SettingFamily<QString> kContactsCursor{"contactsSync.cursor."};
// The contact deletes of the user (the id) not yet sent, a map.
inline constexpr SettingFamily<QVariantMap> kContactsPendingDeletes{"contactsSync.deletes."};
// The blocked ids of the user (the id), a list.
inline constexpr SettingFamily<QStringList> kBlockedIds{"blockList.ids."};
inline constexpr SettingFamily<bool> kHideBlockedActivity{"blockList.hideActivity.", false};
// Set once the channel posts were paged in again after an update of how
// posts are stored; until then each list refresh of the groups ends with
// that pass.
inline constexpr Setting<bool> kChannelPostsBackfilled{"groups.channelPostsBackfilled.v13", false};

// --- Diagnostics ---

// On unless stored as false.
inline constexpr Setting<bool> kDiagnosticLogEnabled{"diagnosticLog.enabled", true};

}  // namespace kandro::app::stored
