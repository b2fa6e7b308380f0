#include "app/store/ui_chat_message.h"

#include <algorithm>
#include <mutex>
#include <set>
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
  const auto byDate = [](const UIChatMessage& a, const UIChatMessage& b) {
    return a.date < b.date;
  };
  // Rows mostly come in order already; a stable sort would still move every
  // row about log n times.
  if (std::is_sorted(rows.begin(), rows.end(), byDate)) return rows;
  std::stable_sort(rows.begin(), rows.end(), byDate);
  return rows;
}

namespace {

// The copies `importFile` made in this process: the only items it removes.
std::mutex importedMutex;
std::set<std::string> importedFiles;

std::string importKey(const std::filesystem::path& p) { return p.lexically_normal().string(); }

}  // namespace

Result<TransferableMediaFile> TransferableMediaFile::importFile(
    const std::filesystem::path& received, const std::filesystem::path& tempFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path folder = tempFolder;
  if (folder.empty()) {
    folder = fs::temp_directory_path(ec) / "kandro-import";
    if (ec) return errors::format("storage: import file: {}", ec.message());
  }
  fs::create_directories(folder, ec);
  if (ec) return errors::format("storage: import file: {}", ec.message());
  const fs::path name = received.filename();
  if (name.empty() || name == "." || name == "..") {
    return errors::format("storage: import file: no file name in {}", received.string());
  }
  std::lock_guard lock(importedMutex);
  // The name comes from outside: an item of that name is replaced only when
  // it is a plain file this import made; anything else stays and the copy
  // takes a free name beside it.
  fs::path destination = folder / name;
  for (int n = 1; fs::exists(fs::symlink_status(destination, ec)); ++n) {
    if (importedFiles.count(importKey(destination)) != 0 &&
        fs::is_regular_file(fs::symlink_status(destination, ec)) && fs::remove(destination, ec)) {
      break;
    }
    if (n > 1000) {
      return errors::format("storage: import file: no free name for {}", name.string());
    }
    destination =
        folder / (name.stem().string() + "-" + std::to_string(n) + name.extension().string());
  }
  ec.clear();
  fs::copy_file(received, destination, ec);
  if (ec) {
    return errors::format("storage: import file: {}: {}", received.filename().string(),
                          ec.message());
  }
  importedFiles.insert(importKey(destination));
  return TransferableMediaFile{destination};
}

}  // namespace kandro::store
