#include "app/diagnostics/diagnostic_log_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::diagnostics {
namespace fs = std::filesystem;
namespace {

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isValidUtf8(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const unsigned char c = *p++;
    if (c < 0x80) continue;
    int more = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p < more || *p < lo || *p > hi) return false;
    ++p;
    for (int i = 1; i < more; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

// The number a log file's name stands for, when the whole stem reads as one.
std::optional<double> nameNumber(const std::string& stem) {
  if (stem.empty() || std::isspace(static_cast<unsigned char>(stem.front()))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(stem.c_str(), &end);
  // A name such as "nan.log" would break the oldest-first order.
  if (end != stem.c_str() + stem.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string launchLine(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string("=== launch ") + buf + " ===";
}

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

DiagnosticLogStore::DiagnosticLogStore(Paths paths, bool enabled, Clock now)
    : paths_(std::move(paths)), now_(std::move(now)), enabled_(enabled) {}

DiagnosticLogStore::~DiagnosticLogStore() {
  onQueue([this] { closeHandle(); });
}

DiagnosticLogStore::Paths DiagnosticLogStore::appPaths() {
  Paths paths;
  paths.directory = diagnosticLogFolder();
  paths.exportDirectory = logExportFolder();
  paths.legacyFolder = fs::path(app::appDataFolder().toStdString());
  return paths;
}

bool DiagnosticLogStore::isEnabledSetting() {
  const QVariant v = app::openUserSettings()->value(app::stored::kDiagnosticLogEnabled.key);
  if (!v.isValid()) return true;
  // The settings file keeps a Bool as "true" or "false"; anything else is no Bool.
  const QString text = v.toString();
  return text != QLatin1String("false");
}

void DiagnosticLogStore::onQueue(const std::function<void()>& work) {
  if (queue_.isCurrent()) {
    work();
  } else {
    queue_.sync(work);
  }
}

void DiagnosticLogStore::start() {
  onQueue([this] {
    removeLegacyLogs();
    removeExportCopies();
    if (enabled_) {
      prune();
      appendLine(launchLine(now_()));
    } else {
      removeAllFiles();
    }
  });
}

void DiagnosticLogStore::write(const std::string& line) {
  onQueue([&] {
    if (enabled_) appendLine(line);
  });
}

std::string DiagnosticLogStore::readAll() {
  std::string all;
  onQueue([&] {
    if (fd_ >= 0) ::fsync(fd_);
    for (const auto& file : logFiles()) {
      std::ifstream in(file.url, std::ios::binary);
      if (!in) continue;
      std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (in.bad() || !isValidUtf8(text)) continue;
      all += text;
    }
  });
  return all;
}

std::int64_t DiagnosticLogStore::totalBytes() {
  std::int64_t total = 0;
  onQueue([&] {
    for (const auto& file : logFiles()) total += file.size;
  });
  return total;
}

bool DiagnosticLogStore::isEnabled() {
  bool on = false;
  onQueue([&] { on = enabled_; });
  return on;
}

void DiagnosticLogStore::setEnabled(bool on) {
  onQueue([&] {
    enabled_ = on;
    app::stored::write(*app::openUserSettings(), app::stored::kDiagnosticLogEnabled, on);
    if (!on) removeAllFiles();
  });
}

void DiagnosticLogStore::clear() {
  onQueue([this] { removeAllFiles(); });
}

std::vector<fs::path> DiagnosticLogStore::closeCurrentFile() {
  std::vector<fs::path> files;
  onQueue([&] {
    closeHandle();
    for (const auto& file : logFiles()) files.push_back(file.url);
  });
  return files;
}

void DiagnosticLogStore::removeFiles(const std::vector<fs::path>& files) {
  onQueue([&] {
    for (const auto& file : files) {
      std::error_code ec;
      fs::remove(file, ec);
    }
    removeExportCopies();
  });
}

void DiagnosticLogStore::appendLine(const std::string& line) {
  const std::string data = line + '\n';
  const auto size = static_cast<std::int64_t>(data.size());
  if (fd_ < 0) {
    openNewFile();
  } else if (currentBytes_ + size > kMaxFileBytes) {
    openNewFile();
  } else if (currentStarted_ < now_() - kMaxAge) {
    openNewFile();
  } else if (lastPrune_ < now_() - kPruneInterval) {
    prune();
  }
  if (fd_ < 0) return;
  if (writeAll(fd_, data)) {
    currentBytes_ += size;
  } else {
    closeHandle();
  }
}

void DiagnosticLogStore::openNewFile() {
  closeHandle();
  std::error_code ec;
  fs::create_directories(paths_.directory, ec);
  const auto now = now_();
  std::int64_t n =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  fs::path file;
  for (;; ++n) {
    file = paths_.directory / (std::to_string(n) + ".log");
    if (!fs::exists(file, ec)) break;
  }
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return;
  fd_ = fd;
  currentBytes_ = 0;
  currentStarted_ = now;
  prune();
}

void DiagnosticLogStore::closeHandle() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  currentBytes_ = 0;
}

void DiagnosticLogStore::prune() {
  const auto now = now_();
  lastPrune_ = now;
  const double cutoffMs = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>((now - kMaxAge).time_since_epoch())
          .count());
  std::error_code ec;
  auto files = logFiles();
  for (const auto& file : files) {
    if (file.startedMs < cutoffMs && file.url != files.back().url) fs::remove(file.url, ec);
  }
  files = logFiles();
  std::int64_t total = 0;
  for (const auto& file : files) total += file.size;
  std::size_t next = 0;
  while (total > kMaxTotalBytes - kMaxFileBytes && files.size() - next >= 2) {
    fs::remove(files[next].url, ec);
    total -= files[next].size;
    ++next;
  }
}

std::vector<DiagnosticLogStore::LogFile> DiagnosticLogStore::logFiles() const {
  std::vector<LogFile> files;
  std::error_code ec;
  fs::directory_iterator it(paths_.directory, ec);
  if (ec) return files;
  for (const auto& entry : it) {
    const fs::path& p = entry.path();
    if (p.extension() != ".log") continue;
    const auto number = nameNumber(p.stem().string());
    if (!number) continue;
    std::error_code sizeError;
    const auto size = entry.file_size(sizeError);
    files.push_back({p, sizeError ? 0 : static_cast<std::int64_t>(size), *number});
  }
  std::sort(files.begin(), files.end(),
            [](const LogFile& a, const LogFile& b) { return a.startedMs < b.startedMs; });
  return files;
}

void DiagnosticLogStore::removeAllFiles() {
  closeHandle();
  std::error_code ec;
  fs::remove_all(paths_.directory, ec);
  removeExportCopies();
}

void DiagnosticLogStore::removeExportCopies() {
  if (!paths_.exportDirectory) return;
  std::error_code ec;
  fs::directory_iterator it(*paths_.exportDirectory, ec);
  if (ec) return;
  for (const auto& entry : it) {
    if (entry.path().filename().string().rfind(kExportCopyPrefix, 0) == 0) {
      std::error_code removeError;
      fs::remove(entry.path(), removeError);
    }
  }
}

void DiagnosticLogStore::removeLegacyLogs() {
  for (int i = 0; i < 4; ++i) {
    std::error_code ec;
    fs::remove(paths_.legacyFolder / ("activity-" + std::to_string(i) + ".log"), ec);
  }
}

fs::path diagnosticLogFolder() {
  return fs::path(app::appDataFolder().toStdString()) / "diagnostic-log";
}

fs::path logExportFolder() { return fs::path(app::appDataFolder().toStdString()) / "log-exports"; }

fs::path preparedLogExportFolder() {
  const fs::path folder = logExportFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Exports hold the whole log: only the user may list or read them.
  ::chmod(folder.c_str(), 0700);
  return folder;
}

}  // namespace kandro::diagnostics
