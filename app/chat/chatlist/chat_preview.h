// The one-line preview of a chat's newest stored message, as a chat row shows
// it under the chat's title (and a desktop notification shows a new one),
// and the row's time of day.
//
// Thread safety: `previewText` and `timeString` are pure (the latter reads
// the app-language setting); `lastMessagePreview` reads the store and must run
// on the store's (main) thread.
#pragma once

#include <memory>

#include <functional>
#include <optional>
#include <string>

#include <QString>

#include "app/store/storage_service.h"

namespace kandro::app {
class E2EEMessageMarks;
}

namespace kandro::chat {

// The marks of messages that wait for their end-to-end keys, as the preview
// asks them: whether the waiting mark of a wire id shows a row, and whether
// that message is lost for good. Each query takes the marks' own lock.
class WaitingMarksView {
 public:
  virtual ~WaitingMarksView() = default;
  virtual bool showsRow(const std::string& wireId) const = 0;
  virtual bool isLost(const std::string& wireId) const = 0;
};

// `marks` seen as a WaitingMarksView; `marks` must outlive it.
std::unique_ptr<WaitingMarksView> waitingMarksOf(const app::E2EEMessageMarks& marks);

// The text of a group or channel notice from its system kind, body and
// sender; unset: the group event line of a group event kind, else the body,
// else the system kind, else the empty text.
using SystemLineFn =
    std::function<std::string(const std::optional<std::string>& systemKind,
                              const std::optional<std::string>& body, const std::string& sender)>;

// `body` for a one-line preview: unchanged unless `entitiesJSON` decodes as a
// list of entities and names a "spoiler"; then every UTF-16 unit inside a
// spoiler range that lies wholly within the body is replaced by U+2592, except
// space, line feed, carriage return, tab and no-break space. Only the start
// of a long text is kept (kPreviewUnits, never half a surrogate pair): one
// line shows less than that, and a row's text of a megabyte would be laid
// out and read out whole.
inline constexpr qsizetype kPreviewUnits = 400;
QString previewText(const QString& body, const std::optional<std::string>& entitiesJSON);

// The one-line text of one stored message, by its kind; no value for a
// text message without a body to show. `marks` may be null (no message
// waits for keys).
std::optional<QString> messagePreview(const store::KandroChatMessage& message,
                                      const WaitingMarksView* marks,
                                      const SystemLineFn& systemLine = {});

// The preview of the newest stored message of `chat`; no value when the chat
// has none or its newest text message has no body to show. `marks` may be
// null (no message waits for keys).
std::optional<QString> lastMessagePreview(store::StorageService& storage, const store::Chat& chat,
                                          const WaitingMarksView* marks,
                                          const SystemLineFn& systemLine = {});

// The time of day of `when` in the short style of the app language with the
// user's region; never a date.
QString timeString(store::Date when);

}  // namespace kandro::chat
