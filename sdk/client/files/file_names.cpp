#include "sdk/client/files/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "internal/text/shown_file_name.h"

namespace kandro::client {

namespace {

constexpr size_t kMaxNameBytes = 255;
// Numbered variants tried before giving up on a crowded folder.
constexpr int kMaxVariants = 10'000;

// The most one write call hands the kernel. A larger write lets the page
// cache take the memory for it in large blocks, and a block of memory the
// system has not used before can cost many times the copy itself (a virtual
// machine's lazily initialised memory: a 256 MiB download ran at half the
// speed it reaches in 64 KiB writes). Pieces of this size come from the pages
// that were in use before, and cost a few more calls per chunk.
constexpr size_t kMaxWriteBytes = size_t{64} << 10;

struct MimeEntry {
  std::string_view ext;
  std::string_view mime;
};
constexpr std::array<MimeEntry, 19> kMimeTypes{{
    {".txt", "text/plain"},
    {".htm", "text/html"},
    {".html", "text/html"},
    {".css", "text/css"},
    {".js", "application/javascript"},
    {".json", "application/json"},
    {".xml", "application/xml"},
    {".gif", "image/gif"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".mp4", "video/mp4"},
    {".webm", "video/webm"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".zip", "application/zip"},
    {".tar", "application/x-tar"},
    {".gz", "application/x-tar"},
}};

// Splits a name into stem and extension (the extension keeps its dot; a name
// whose only dot is its first character has no extension).
std::pair<std::string, std::string> splitExt(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

// Cuts a UTF-8 text to at most `max` bytes without splitting a character.
std::string cutUtf8(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::string variantName(const std::string& name, int n) {
  if (n == 1) return name;
  auto [stem, ext] = splitExt(name);
  std::string suffix = " " + std::to_string(n) + ext;
  return cutUtf8(stem, kMaxNameBytes - std::min(suffix.size(), kMaxNameBytes)) + suffix;
}

}  // namespace

std::string sanitizeFileName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (std::strchr("\\/:*?\"<>|", c) != nullptr && c != '\0') c = '_';
  }
  return out;
}

std::string determineMIMEType(std::string_view path) {
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
    return "application/octet-stream";
  }
  std::string ext(path.substr(dot));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& e : kMimeTypes) {
    if (e.ext == ext) return std::string(e.mime);
  }
  return "application/octet-stream";
}

std::string baseName(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string safeLocalName(std::string_view name) {
  // Named as the app shows the name: a file manager shows it the same way.
  std::string s = sanitizeFileName(text::shownFileName(name));
  for (char& c : s) {
    if (c != '.') break;
    c = '_';
  }
  for (size_t p; (p = s.find("..")) != std::string::npos;) s.replace(p, 2, "_");
  if (s.size() > kMaxNameBytes) {
    auto [stem, ext] = splitExt(s);
    if (ext.size() > 32) ext.clear();
    s = cutUtf8(stem, kMaxNameBytes - ext.size()) + ext;
  }
  if (s.empty()) s = "file";
  return s;
}

std::string dirName(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<std::string> ensureDownloadDir(const std::string& option) {
  std::string dir = option.empty() ? "./downloads" : option;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return errors::make(ec.message());
  // create_directories says nothing when a file of that name is in the way.
  if (!std::filesystem::is_directory(dir, ec)) return errors::make("not a directory");
  std::filesystem::permissions(dir, std::filesystem::perms(0755),
                               std::filesystem::perm_options::replace, ec);
  return dir;
}

Result<PlacedFile> createUniqueFile(const std::string& dir, std::string_view name) {
  const std::string base = safeLocalName(name);
  for (int n = 1; n <= kMaxVariants; ++n) {
    std::string path = dir + "/" + variantName(base, n);
    // Readable too: a download's digest reads back what was written.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return PlacedFile{path, LocalFile(fd)};
    if (errno != EEXIST) return sysError(errno);
  }
  return errors::make("no free file name");
}

Result<std::string> renameUnique(const std::string& from, const std::string& dir,
                                 std::string_view name) {
  const std::string base = safeLocalName(name);
  for (int n = 1; n <= kMaxVariants; ++n) {
    std::string path = dir + "/" + variantName(base, n);
    if (path == from) return path;
    // A hard link fails when the name is taken, so nothing is ever replaced.
    if (::link(from.c_str(), path.c_str()) == 0) {
      (void)::unlink(from.c_str());
      return path;
    }
    if (errno != EEXIST) return sysError(errno);
  }
  return errors::make("no free file name");
}

LocalFile& LocalFile::operator=(LocalFile&& o) noexcept {
  if (this != &o) {
    (void)close();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

Status LocalFile::writeAt(std::span<const uint8_t> data, int64_t offset) {
  if (fd_ < 0) return errors::make("file already closed");
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_, data.data() + done, std::min(data.size() - done, kMaxWriteBytes),
                         static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError(errno);
    }
    done += static_cast<size_t>(n);
  }
  return okStatus();
}

Status LocalFile::append(std::span<const uint8_t> data) {
  if (fd_ < 0) return errors::make("file already closed");
  off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) return sysError(errno);
  return writeAt(data, end);
}

Status LocalFile::close() {
  if (fd_ < 0) return okStatus();
  int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? okStatus() : sysError(errno);
}

Error sysError(int code) { return errors::make(std::generic_category().message(code)); }

}  // namespace kandro::client
