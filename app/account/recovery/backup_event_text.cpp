#include "app/account/recovery/backup_event_text.h"

#include <array>
#include <utility>

#include "app/platform/app_language.h"

namespace kandro::account {
namespace {

constexpr const char* kConnectionText =
    "Couldn't reach the server — check your connection and try again";

}  // namespace

std::optional<QString> backupEventText(const std::optional<QString>& event, int64_t retryAfter) {
  if (!event) return std::nullopt;
  static constexpr std::array<std::pair<const char*, const char*>, 7> kTexts = {{
      {"invalid_codeword", "This is not your recovery phrase"},
      {"none", "No chat backup was found for this account."},
      {"invalid_password", "Wrong password"},
      {"failed", kConnectionText},
      {"codeword_old", kConnectionText},
      {"too_large", kConnectionText},
      {"key_changed", kConnectionText},
  }};
  if (*event == QLatin1String("too_many_attempts")) {
    // Rounded up to whole minutes, at least one. Written so that a huge
    // retry-after cannot overflow.
    const int64_t minutes = retryAfter <= 0 ? 1 : retryAfter / 60 + (retryAfter % 60 != 0);
    QString text = app::localizedString("Too many attempts. Try again in %lld min.");
    const auto at = text.indexOf(QLatin1String("%lld"));
    if (at >= 0) text.replace(at, 4, QString::number(minutes));
    return text;
  }
  for (const auto& [name, key] : kTexts) {
    if (*event == QLatin1String(name)) return app::localizedString(key);
  }
  return std::nullopt;
}

}  // namespace kandro::account
