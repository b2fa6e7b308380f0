// `UIChatMessage`: the value a chat screen renders for one stored message,
// compared field by field; `sortedByDate` puts rows in time order keeping the
// input order of rows with the same time. Also the row-level `FileState` and
// `TransferableMediaFile`, the value that carries one media file out of a chat.
//
// Thread safety: plain values; safe to pass between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/store/boxed.h"
#include "app/store/row_types.h"
#include "app/store/uuid.h"
#include "app/store/value.h"
#include "internal/errors/result.h"

namespace kandro::store {

enum class FileState { idle, downloading, uploaded, done };

std::string_view rawValue(FileState s);
// Any text other than the four raw values gives no value.
std::optional<FileState> fileStateFromRaw(std::string_view raw);

struct UIChatMessage {
  struct MediaInfo {
    std::string fileId;
    std::string sender;
    std::string type;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> durationMs;
    std::optional<Bytes> thumb;
    std::optional<std::string> localPath;
    FileState state = FileState::idle;
    bool isOutgoing = false;
    bool expired = false;
    bool uploadFailed = false;
    bool spoiler = false;
    bool unheard = false;

    // Announces that the user played an incoming video, voice note or video
    // note: calls `post` with the medium's file id. Does nothing otherwise.
    void postMediaPlayed(const std::function<void(const std::string& fileId)>& post) const;

    friend bool operator==(const MediaInfo&, const MediaInfo&) = default;
  };

  struct Text {
    std::string sender;
    std::string body;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct FileNotif {
    std::string fileId;
    std::string name;
    std::int64_t size = 0;
    std::string sender;
    FileState state = FileState::idle;
    std::optional<std::string> localPath;
    friend bool operator==(const FileNotif&, const FileNotif&) = default;
  };
  struct FileReady {
    std::string name;
    std::string path;
    friend bool operator==(const FileReady&, const FileReady&) = default;
  };
  struct Media {
    MediaInfo info;
    friend bool operator==(const Media&, const Media&) = default;
  };
  struct System {
    std::string text;
    friend bool operator==(const System&, const System&) = default;
  };
  using Kind = std::variant<Text, FileNotif, FileReady, Media, System>;

  // Fixed when the row is made.
  Uuid id;
  Kind kind;
  std::string ts;
  Date date;
  std::optional<std::string> forwardedFrom;
  std::optional<std::string> forwardBatchId;
  std::optional<Date> forwardedOriginalDate;
  std::optional<std::string> forwardedOriginalSenderId;
  bool isEdited = false;
  bool canEdit = false;
  std::optional<std::string> wireId;
  std::vector<ReactionSummary> reactions;
  std::optional<DeliveryMark> deliveryMark;
  std::optional<std::vector<QuoteItem>> quote;
  // Filled in after the row is made.
  std::optional<std::string> senderName;
  // `quote` checked against the loaded rows (chat/messages/quote_origins.h).
  std::optional<std::vector<ShownQuote>> shownQuote;
  std::optional<std::vector<TextEntity>> entities;
  std::optional<std::string> caption;
  std::vector<MediaInfo> attachments;
  Boxed<PollState> poll;
  std::optional<std::string> sendFailure;
  Boxed<ActionCard> actions;

  friend bool operator==(const UIChatMessage&, const UIChatMessage&) = default;
};

// Rows in ascending `date`; rows with equal dates keep their input order.
std::vector<UIChatMessage> sortedByDate(std::vector<UIChatMessage> rows);

struct TransferableMediaFile {
  std::filesystem::path url;

  // Takes in a received file: copies it under its own name into `tempFolder`
  // (the app's "kandro-import" folder in the system's temporary folder when
  // empty), replacing an older copy of that name that this process imported,
  // and returns the copy. Any other item of that name is left alone and the
  // copy takes a free name ("name-1.ext", ...). A failed copy fails the import.
  static Result<TransferableMediaFile> importFile(const std::filesystem::path& received,
                                                  const std::filesystem::path& tempFolder = {});
};

}  // namespace kandro::store
