// The file routes' kept folder: each stored file under a name made from its
// file id, and beside it "<name>.json", the record of what was announced for
// it, so that a restarted service serves and announces it as before.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "testing/service/atomic_file.h"
#include "testing/service/file_routes.h"
#include "testing/service/safe_file_name.h"
#include "testing/service/wall_clock.h"

namespace kandro::testing {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kRecordSuffix = ".json";

std::string textOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string member(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t number(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

}  // namespace

std::string FileRoutes::keepFilesIn(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return "cannot create " + folder + ": " + ec.message();
  ::chmod(folder.c_str(), 0700);
  std::lock_guard lk(mu_);
  if (!dir_.empty() && !kept_) fs::remove_all(dir_, ec);
  dir_ = folder;
  kept_ = true;
  const int64_t now = nowMillis();
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder, ec)) entries.push_back(entry.path());
  std::set<fs::path> served;
  for (const fs::path& path : entries) {
    if (path.extension() != kRecordSuffix) continue;
    const json record = kandro::json::parse(textOf(path)).value_or(json());
    const fs::path content = fs::path(path).replace_extension();
    const std::string id = record.is_object() ? member(record, "file_id") : std::string();
    const json announcement = kandro::json::parse(member(record, "announcement")).value_or(json());
    std::error_code sizeError;
    const auto size = fs::file_size(content, sizeError);
    if (id.empty() || safeFileName(id) != content.filename().string() ||
        !announcement.is_object() || sizeError ||
        static_cast<int64_t>(size) != number(record, "size") ||
        number(record, "expires_at") <= now) {
      // Expired, damaged or half written: neither served nor kept.
      fs::remove(path, ec);
      continue;
    }
    auto f = std::make_unique<Stored>();
    f->owner = member(record, "owner");
    f->recipient = member(record, "recipient");
    f->filename = member(record, "filename");
    f->mime = member(record, "mime");
    f->kind = member(record, "kind");
    f->media = member(record, "media");
    f->sha256 = member(record, "sha256");
    f->size = number(record, "size");
    f->expiresAt = number(record, "expires_at");
    f->announcement = announcement.dump();
    f->path = content.string();
    if (!f->recipient.empty()) {
      announced_[f->recipient].push_back({announcement.value("sequence", uint64_t{0}), id});
    }
    stored_[id] = std::move(f);
    served.insert(path);
    served.insert(content);
  }
  // What no record describes (an upload a stop cut off, whose chunks were
  // never counted, or a file whose record was never written) goes.
  for (const fs::path& path : entries) {
    if (served.count(path) == 0) fs::remove_all(path, ec);
  }
  for (auto& [user, list] : announced_) std::sort(list.begin(), list.end());
  return "";
}

bool FileRoutes::keep(const std::string& fileID, Stored& f) {
  if (!kept_) return true;
  const std::string at = dir_ + "/" + safeFileName(fileID);
  if (::rename(f.path.c_str(), at.c_str()) != 0) return false;
  f.path = at;
  const json record = {{"file_id", fileID},
                       {"owner", f.owner},
                       {"recipient", f.recipient},
                       {"filename", f.filename},
                       {"mime", f.mime},
                       {"kind", f.kind},
                       {"media", f.media},
                       {"sha256", f.sha256},
                       {"size", f.size},
                       {"expires_at", f.expiresAt},
                       {"announcement", f.announcement}};
  return writeFileAtomically(at + kRecordSuffix, record.dump()).empty();
}

void FileRoutes::discard(const std::string& fileID, const Stored& f) {
  ::unlink(f.path.c_str());
  if (kept_) ::unlink((dir_ + "/" + safeFileName(fileID) + kRecordSuffix).c_str());
}

}  // namespace kandro::testing
