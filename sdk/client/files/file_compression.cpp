// Whether an upload travels as one zstd stream: by type, by size, and by a
// trial compression of the file's first 64 KiB. Also the small shared parts
// of the transfer records.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>

#include "internal/logger/logger.h"
#include "sdk/client/files/file_upload_source.h"
#include "sdk/client/files/files.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

constexpr size_t kSample = 65536;

bool startsWith(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

}  // namespace

std::pair<bool, std::string> Files::decideCompression(const std::string& mime,
                                                      const std::string& path, int64_t size) {
  std::string m = mime;
  for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (startsWith(m, "text/") || m == "application/json" || m == "application/xml" ||
      m == "application/javascript" || m.find("+json") != std::string::npos ||
      m.find("+xml") != std::string::npos) {
    return {true, "zstd"};
  }
  if (startsWith(m, "image/") || startsWith(m, "video/") || startsWith(m, "audio/") ||
      m == "application/zip" || m == "application/gzip" || m == "application/x-tar") {
    return {false, ""};
  }
  if (size < static_cast<int64_t>(kSample)) return {true, "zstd"};

  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    logger_->warn("failed to open file for compression test",
                  {log::err(errors::make(std::generic_category().message(errno)))});
    return {false, ""};
  }
  std::vector<uint8_t> sample(kSample);
  size_t got = 0;
  Status readErr;
  while (got < sample.size()) {
    ssize_t r = ::read(fd, sample.data() + got, sample.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      readErr = errors::make(std::generic_category().message(errno));
      break;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  if (readErr.ok() && got > 0 && got < sample.size()) readErr = errors::make("unexpected EOF");
  if (!readErr.ok()) {
    logger_->warn("failed to read sample for compression test", {log::err(readErr)});
    return {false, ""};
  }
  sample.resize(got);
  auto n = zstdCompressedLength(sample);
  if (!n.ok()) {
    logger_->warn("failed to create zstd encoder", {log::err(n.error())});
    return {false, ""};
  }
  double ratio = sample.empty() ? 1.0 : static_cast<double>(*n) / static_cast<double>(got);
  if (!sample.empty() && ratio < 0.85) return {true, "zstd"};
  logger_->debug("compression skipped - file not compressible",
                 {log::str("ratio", fmt::format("{:.2f}", ratio))});
  return {false, ""};
}

FileTransferProgressEvent FileTransferProgressEvent::ForApps() const {
  FileTransferProgressEvent e = *this;
  if (e.Direction == "upload" && !e.Finished && e.Total > 0 && e.Done >= e.Total) {
    e.Done = e.Total - 1;
  }
  return e;
}

std::string mustJSONFailed(const Error& err) {
  logger::S()->debug("json marshal failed", {logger::err("error", err)});
  return "{}";
}

}  // namespace kandro::client
