#include "app/chat/messages/app_row_environment.h"

#include <QDateTime>

#include "app/client/group_event_line.h"
#include "app/media/prep/media_folders.h"
#include "app/platform/app_language.h"
#include "app/receipts/receipt_watermarks.h"

namespace kandro::chat {

RowEnvironment appRowEnvironment() {
  RowEnvironment env;
  env.formatTs = [](store::Date date) {
    const auto ms = static_cast<qint64>(store::secondsSince1970(date) * 1000.0);
    return app::formatLocalizedDate(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat,
                                    QLocale::ShortFormat)
        .toStdString();
  };
  env.formatForwardedTime = [](store::Date date, bool withDate) {
    const auto ms = static_cast<qint64>(store::secondsSince1970(date) * 1000.0);
    return app::formatLocalizedDate(QDateTime::fromMSecsSinceEpoch(ms),
                                    withDate ? std::optional(QLocale::ShortFormat) : std::nullopt,
                                    QLocale::ShortFormat)
        .toStdString();
  };
  env.localize = [](const std::string& key) {
    return app::localizedString(key.c_str()).toStdString();
  };
  env.systemLine = &app::systemNoticeLine;
  // A file row opens its copy in the downloads folder of now, also after
  // the folder moved.
  env.downloadsPath = [](const std::string& stored) { return media::downloadsCopyURL(stored); };
  env.readReceipts = readReceiptsEnabled();
  return env;
}

}  // namespace kandro::chat
