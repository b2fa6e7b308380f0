#include "app/store/ui_chat_message.h"

#include <algorithm>
#include <system_error>

namespace kandro::store {

std::string_view rawValue(FileState s) {
  switch (s) {
    case FileState::idle:
      return "idle";
    case FileState::downloading:
      return "downloading";
    case FileState::uploaded:
      return "uploaded";
    case FileState::done:
      return "done";
  }
  return "idle";
}

std::optional<FileState> fileStateFromRaw(std::string_view raw) {
  if (raw == "idle") return FileState::idle;
  if (raw == "downloading") return FileState::downloading;
  if (raw == "uploaded") return FileState::uploaded;
  if (raw == "done") return FileState::done;
  return std::nullopt;
}

void UIChatMessage::MediaInfo::postMediaPlayed(
    const std::function<void(const std::string& fileId)>& post) const {
  if (isOutgoing) return;
  if (type != "video" && type != "voice" && type != "video_note") return;
  if (post) post(fileId);
}

std::vector<UIChatMessage> sortedByDate(std::vector<UIChatMessage> rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const UIChatMessage& a, const UIChatMessage& b) { return a.date < b.date; });
  return rows;
}

Result<TransferableMediaFile> TransferableMediaFile::importFile(
    const std::filesystem::path& received, const std::filesystem::path& tempFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path folder = tempFolder.empty() ? fs::temp_directory_path(ec) : tempFolder;
  if (ec) return errors::format("storage: import file: {}", ec.message());
  const fs::path name = received.filename();
  if (name.empty() || name == "." || name == "..") {
    return errors::format("storage: import file: no file name in {}", received.string());
  }
  fs::path destination = folder / name;
  fs::remove_all(destination, ec);  // an older item that cannot go makes the copy fail below
  ec.clear();
  fs::copy_file(received, destination, ec);
  if (ec) {
    return errors::format("storage: import file: {}: {}", received.filename().string(),
                          ec.message());
  }
  return TransferableMediaFile{destination};
}

}  // namespace kandro::store
