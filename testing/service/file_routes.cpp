#include "testing/service/file_routes.h"

#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "internal/digest/write_behind.h"
#include "internal/ids/group_id.h"
#include "internal/json/json_reader.h"
#include "testing/service/reply_buffers.h"
#include "testing/service/wall_clock.h"

namespace kandro::testing {

using digest::fileSHA256;
using digest::WriteBehind;

namespace {

using json = nlohmann::json;

constexpr uint16_t kUploadMeta = 243, kUploadChunk = 244, kUploadEnd = 245, kAvailable = 246,
                   kDownloadRequest = 247, kChunkServer = 248, kDownloadEnd = 249, kAck = 250,
                   kCancel = 252;
constexpr uint8_t kFlagsHigh = 2, kFlagsNormal = 4, kFlagsLow = 16;
constexpr int64_t kAckEvery = 4;
constexpr int64_t kDefaultWindow = 16;
constexpr int64_t kExpirySeconds = 7 * 24 * 3600;
constexpr const char* kPartialPrefix = "upload-";

json parseObject(std::string_view text) {
  json j = kandro::json::parse(text).value_or(json());
  return j.is_object() ? j : json::object();
}

std::string str(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t num(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

bool writeAll(int fd, const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  while (n > 0) {
    ssize_t w = ::write(fd, b, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    b += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Unpacks a zstd stream file into `to`; false on a broken stream.
bool unzstd(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ZSTD_DCtx* d = ZSTD_createDCtx();
  bool ok = in >= 0 && out >= 0 && d != nullptr;
  std::vector<uint8_t> ib(ZSTD_DStreamInSize()), ob(ZSTD_DStreamOutSize());
  size_t last = 0;
  while (ok) {
    ssize_t n = ::read(in, ib.data(), ib.size());
    if (n < 0) ok = false;
    if (n <= 0) break;
    ZSTD_inBuffer ibuf{ib.data(), static_cast<size_t>(n), 0};
    while (ok && ibuf.pos < ibuf.size) {
      ZSTD_outBuffer obuf{ob.data(), ob.size(), 0};
      last = ZSTD_decompressStream(d, &obuf, &ibuf);
      ok = !ZSTD_isError(last) && writeAll(out, ob.data(), obuf.pos);
    }
  }
  ok = ok && last == 0;
  ZSTD_freeDCtx(d);
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return ok;
}

void sendToUser(const std::string& user, std::vector<uint8_t> bytes,
                const std::vector<ConnectionRecord>& records,
                std::map<uint64_t, std::weak_ptr<Session>>& sessions, FileRoutes::Forwards& out) {
  for (const auto& r : records) {
    if (r.user != user || r.closed) continue;
    if (auto s = sessions[r.id].lock()) out.emplace_back(s, bytes);
  }
}

}  // namespace

struct FileRoutes::Upload {
  std::string owner, recipient, filename, mime, kind, compression, path, media;
  int64_t size = 0;
  uint32_t streamId = 0;
  int64_t nextIndex = 0;  // chunks taken, in order
  int64_t bytes = 0;      // bytes taken
  int fd = -1;
  // Writes the stream behind the connection's thread and hashes it as it
  // writes; the chunks taken are stored in order, and the end waits for them.
  std::unique_ptr<WriteBehind> store;
  void open(const std::string& at) {
    path = at;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) store = std::make_unique<WriteBehind>(fd);
  }
  void take(std::string_view data) {
    store->append(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    bytes += static_cast<int64_t>(data.size());
  }
  // Cuts the stored stream to its first `keep` bytes and hashes them anew.
  void rehash(int64_t keep) {
    (void)store->flush();
    store.reset();
    if (::ftruncate(fd, keep) == 0) ::lseek(fd, keep, SEEK_SET);
    // A file that could not be cut back reads back short or long of the
    // stream: its digest will not match.
    store = std::make_unique<WriteBehind>(fd, keep);
    bytes = keep;
  }
  // The stored stream's digest; the file is closed after it.
  std::string finish() {
    std::string hex = store ? store->hex() : std::string();
    store.reset();
    ::close(fd);
    fd = -1;
    return hex;
  }
  ~Upload() {
    store.reset();
    if (fd >= 0) ::close(fd);
  }
};

struct FileRoutes::Download {
  std::string user, fileID, path, sha256;
  uint32_t streamId = 0;
  int64_t chunkSize = 0, totalChunks = 0;
  int64_t nextSend = 1;  // chunks are numbered from 1
  int64_t acked = 0;     // chunks the downloader has counted
  int64_t window = kDefaultWindow;
  std::optional<int64_t> drop, delay, corrupt, pauseAfter;
  std::vector<uint8_t> held;  // a delayed chunk's frame
  bool endSent = false;
  // The stored file, open from the request until the end is sent.
  int fd = -1;
  void closeFile() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~Download() { closeFile(); }
};

FileRoutes::FileRoutes() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kandro-files-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
}

FileRoutes::~FileRoutes() {
  uploads_.clear();
  std::error_code ec;
  if (!dir_.empty() && !kept_) std::filesystem::remove_all(dir_, ec);
}

bool FileRoutes::handles(uint16_t type) {
  return type == kUploadMeta || type == kUploadChunk || type == kUploadEnd ||
         type == kDownloadRequest || type == kAck || type == kCancel;
}

std::string_view FileRoutes::recordedPayload(uint16_t type, std::string_view payload) {
  if (type != kUploadChunk) return payload;
  return payload.substr(0, payload.find('\x1e'));
}

void FileRoutes::changed() {
  ++version_;
  cv_.notify_all();
}

std::vector<FileRoutes::GroupUpload> FileRoutes::takeGroupUploads() {
  std::lock_guard lk(mu_);
  std::vector<GroupUpload> out;
  out.swap(groupUploads_);
  return out;
}

void FileRoutes::setRoomMember(
    std::function<bool(const std::string& room, const std::string& user)> rule) {
  std::lock_guard lk(mu_);
  roomMember_ = std::move(rule);
}

void FileRoutes::onFrame(const std::string& user, uint16_t type, uint32_t streamId,
                         std::string_view payload, const std::vector<ConnectionRecord>& records,
                         std::map<uint64_t, std::weak_ptr<Session>>& sessions, Forwards& out,
                         std::vector<std::vector<uint8_t>>& replies) {
  std::lock_guard lk(mu_);
  switch (type) {
    case kUploadMeta:
      onMetadata(user, streamId, payload, replies);
      break;
    case kUploadChunk:
      onChunk(user, streamId, payload, replies);
      break;
    case kUploadEnd:
      onEnd(user, streamId, payload, records, sessions, out, replies);
      break;
    case kDownloadRequest:
      onDownloadRequest(user, streamId, payload, replies);
      break;
    case kAck:
      onAck(user, payload, replies);
      break;
    case kCancel:
      onCancel(user, payload, records, sessions, out);
      break;
    default:
      return;
  }
  changed();
}

void FileRoutes::onMetadata(const std::string& user, uint32_t streamId, std::string_view payload,
                            std::vector<std::vector<uint8_t>>& replies) {
  json m = parseObject(payload);
  std::string id = str(m, "file_id");
  json answer = {{"file_id", id},
                 {"filename", str(m, "filename")},
                 {"size", num(m, "size")},
                 {"mime", str(m, "mime")},
                 {"recipient", str(m, "recipient")},
                 {"chunk_size", num(m, "chunk_size")},
                 {"total_chunks", 0},
                 {"compression", str(m, "compression")},
                 {"resume_from", 0}};
  auto& up = uploads_[id];
  if (up && up->owner != user) {
    answer["status"] = "refused";
    answer["error"] = "file id in use";
    replies.push_back(encodeFrame(kUploadMeta, kFlagsNormal, streamId, answer.dump()));
    return;
  }
  const int64_t chunkSize = num(m, "chunk_size");
  if (up && up->size == num(m, "size") && chunkSize > 0 && up->bytes >= chunkSize) {
    // The same upload again on a new connection: it goes on where it
    // stopped. The earlier attempt's chunks may have had other sizes, so the
    // stored stream is cut back to whole chunks of the new attempt's size.
    const int64_t n = up->bytes / chunkSize;
    up->rehash(n * chunkSize);
    up->nextIndex = n;
    up->streamId = streamId;
    answer["status"] = "resume";
    answer["resume_from"] = n;
  } else if (refuseCountdown_ > 0 && --refuseCountdown_ == 0) {
    answer["status"] = "refused";
    answer["error"] = "refused by the test service";
    uploads_.erase(id);
  } else {
    up = std::make_unique<Upload>();
    up->owner = user;
    up->recipient = str(m, "recipient");
    up->filename = str(m, "filename");
    up->mime = str(m, "mime");
    up->kind = str(m, "kind");
    if (auto media = m.find("media"); media != m.end() && media->is_object()) {
      up->media = media->dump();
    }
    up->compression = str(m, "compression");
    up->size = num(m, "size");
    up->streamId = streamId;
    up->open(dir_ + "/" + kPartialPrefix + std::to_string(++nextFile_));
    chunksSeen_[id].clear();
    ackedUpTo_[id] = -1;
    answer["status"] = up->fd >= 0 ? "ready" : "refused";
    if (up->fd < 0) answer["error"] = "storage unavailable";
  }
  replies.push_back(encodeFrame(kUploadMeta, kFlagsNormal, streamId, answer.dump()));
}

void FileRoutes::onChunk(const std::string& user, uint32_t streamId, std::string_view payload,
                         std::vector<std::vector<uint8_t>>& replies) {
  auto sep = payload.find('\x1e');
  if (sep == std::string_view::npos) return;
  json h = parseObject(payload.substr(0, sep));
  std::string id = str(h, "file_id");
  int64_t index = num(h, "index");
  std::string_view data = payload.substr(sep + 1);
  chunksSeen_[id].push_back({streamId, index});
  auto it = uploads_.find(id);
  if (it == uploads_.end() || it->second->owner != user) return;
  Upload& up = *it->second;
  // Chunks of an older attempt, and chunks out of order, are not stored.
  if (streamId != up.streamId || index != up.nextIndex) return;
  // Taken is acknowledged: a write that fails behind it fails the digest
  // check at the end.
  up.take(data);
  ++up.nextIndex;
  if ((holdFrom_ && index >= *holdFrom_) || up.nextIndex % kAckEvery != 0) return;
  json ack = {
      {"file_id", id}, {"chunk_index", index}, {"acked_up_to", up.nextIndex - 1}, {"status", "ok"}};
  if (hintWindow_ > 0) ack["sw"] = hintWindow_;
  if (hintChunk_ > 0) ack["sc"] = hintChunk_;
  ackedUpTo_[id] = up.nextIndex - 1;
  replies.push_back(encodeFrame(kAck, kFlagsHigh, up.streamId, ack.dump()));
}

void FileRoutes::onEnd(const std::string& user, uint32_t streamId, std::string_view payload,
                       const std::vector<ConnectionRecord>& records,
                       std::map<uint64_t, std::weak_ptr<Session>>& sessions, Forwards& out,
                       std::vector<std::vector<uint8_t>>& replies) {
  json e = parseObject(payload);
  std::string id = str(e, "file_id");
  auto it = uploads_.find(id);
  if (it == uploads_.end() || it->second->owner != user) return;
  Upload& up = *it->second;
  // The end of an older attempt, read after the metadata of the next one,
  // ends nothing: the upload is the next attempt's now.
  if (streamId != up.streamId || holdFrom_) return;
  const std::string streamSha = up.finish();
  json ack = {{"file_id", id},
              {"chunk_index", up.nextIndex - 1},
              {"acked_up_to", up.nextIndex - 1},
              {"status", "ok"},
              {"final", true}};
  auto stored = std::make_unique<Stored>();
  stored->owner = up.owner;
  stored->recipient = up.recipient;
  stored->filename = up.filename;
  stored->mime = up.mime;
  stored->kind = up.kind;
  stored->media = up.media;
  stored->path = up.path;
  bool ok =
      !streamSha.empty() && streamSha == str(e, "sha256") && num(e, "total_chunks") == up.nextIndex;
  if (ok && up.compression == "zstd") {
    stored->path = up.path + ".plain";
    ok = unzstd(up.path, stored->path);
    ::unlink(up.path.c_str());
  }
  if (ok && stored->path == up.path) {
    // The stored file is the stream as it came, so its digest is the
    // stream's: no second pass over the file.
    stored->sha256 = streamSha;
    stored->size = up.bytes;
  } else if (ok) {
    stored->sha256 = fileSHA256(stored->path, stored->size);
  }
  if (ok && cutAt_ && *cutAt_ < stored->size) {
    ok = ::truncate(stored->path.c_str(), static_cast<off_t>(*cutAt_)) == 0;
    stored->sha256 = fileSHA256(stored->path, stored->size);
  }
  uploads_.erase(it);
  ackedUpTo_[id] = num(ack, "acked_up_to");
  if (!ok) {
    ack["status"] = "error";
    ack["error"] = "stored content does not match its digest";
    ::unlink(stored->path.c_str());
    replies.push_back(encodeFrame(kAck, kFlagsHigh, streamId, ack.dump()));
    return;
  }
  stored->expiresAt = nowMillis() + kExpirySeconds * 1000;
  ack["expires_at"] = stored->expiresAt;
  json fa = {{"file_id", id},
             {"filename", stored->filename},
             {"size", stored->size},
             {"stored_size", stored->size},
             {"mime", stored->mime},
             {"sender_id", stored->owner},
             {"sha256", stored->sha256},
             {"original_sha256", stored->sha256},
             {"compression", ""},
             {"total_chunks", (stored->size + downloadChunkSize_ - 1) / downloadChunkSize_},
             {"chunk_size", downloadChunkSize_},
             {"sha256_match", true},
             {"sequence", sequence_.next()}};
  if (!stored->recipient.empty()) fa["recipient_id"] = stored->recipient;
  stored->announcement = fa.dump();
  if (!keep(id, *stored)) {
    // Kept nowhere, it is not stored: the uploader hears so, nobody else.
    ack["status"] = "error";
    ack["error"] = "storage unavailable";
    ack.erase("expires_at");
    ::unlink(stored->path.c_str());
    replies.push_back(encodeFrame(kAck, kFlagsHigh, streamId, ack.dump()));
    return;
  }
  replies.push_back(encodeFrame(kAck, kFlagsHigh, streamId, ack.dump()));
  if (!stored->recipient.empty()) {
    sendToUser(stored->recipient, encodeFrame(kAvailable, kFlagsNormal, 0, stored->announcement),
               records, sessions, out);
    announced_[stored->recipient].push_back({fa["sequence"].get<uint64_t>(), id});
  }
  const bool asMedia = stored->kind == "media" && !stored->media.empty();
  // A room hears of every file and media upload in a message; a person of a
  // media upload (the photos and videos of a chat) in a direct message.
  const bool toRoom = ids::isGroupId(stored->recipient);
  if ((toRoom && (asMedia || stored->kind.empty())) ||
      (!toRoom && asMedia && !stored->recipient.empty())) {
    groupUploads_.push_back({stored->owner, stored->recipient, id, stored->filename, stored->mime,
                             asMedia ? "media" : "file", stored->size,
                             asMedia ? stored->media : std::string()});
  }
  stored_[id] = std::move(stored);
}

void FileRoutes::onDownloadRequest(const std::string& user, uint32_t streamId,
                                   std::string_view payload,
                                   std::vector<std::vector<uint8_t>>& replies) {
  json r = parseObject(payload);
  std::string id = str(r, "file_id");
  auto it = stored_.find(id);
  // Only the recipient and the sender may fetch a file, and for a file of a
  // room its members.
  auto allowed = [&](const Stored& f) {
    if (f.recipient == user || f.owner == user) return true;
    return ids::isGroupId(f.recipient) && roomMember_ && roomMember_(f.recipient, user);
  };
  if (it == stored_.end() || !allowed(*it->second)) {
    json c = {{"file_id", id}, {"reason", "not found"}};
    replies.push_back(encodeFrame(kCancel, kFlagsNormal, 0, c.dump()));
    return;
  }
  // The announcement comes first, so that the downloader learns the file's
  // name and size before its chunks.
  replies.push_back(encodeFrame(kAvailable, kFlagsNormal, 0, it->second->announcement));
  auto d = std::make_unique<Download>();
  d->user = user;
  d->fileID = id;
  d->path = it->second->path;
  d->sha256 = it->second->sha256;
  d->streamId = streamId;
  d->chunkSize = downloadChunkSize_;
  d->totalChunks = (it->second->size + d->chunkSize - 1) / d->chunkSize;
  d->drop = dropChunk_;
  d->delay = delayChunk_;
  d->corrupt = corruptChunk_;
  d->pauseAfter = pauseAfter_;
  // Opened once for the whole download, not again at every acknowledgement.
  d->fd = ::open(d->path.c_str(), O_RDONLY | O_CLOEXEC);
  Download& ref = *d;
  downloads_[{user, id}] = std::move(d);
  pump(ref, replies);
}

void FileRoutes::onAck(const std::string& user, std::string_view payload,
                       std::vector<std::vector<uint8_t>>& replies) {
  json a = parseObject(payload);
  auto it = downloads_.find({user, str(a, "file_id")});
  if (it == downloads_.end()) return;
  Download& d = *it->second;
  d.acked = std::max(d.acked, num(a, "acked_up_to") + 1);
  if (num(a, "sw") > 0) d.window = std::min<int64_t>(num(a, "sw"), 128);
  pump(d, replies);
}

void FileRoutes::pump(Download& d, std::vector<std::vector<uint8_t>>& replies) {
  const int fd = d.fd;
  if (fd < 0) return;
  while (d.nextSend <= d.totalChunks && d.nextSend - 1 - d.acked < d.window) {
    const int64_t index = d.nextSend;
    if (d.pauseAfter && index > *d.pauseAfter) break;
    ++d.nextSend;
    if (d.drop && index == *d.drop) continue;
    // The frame is built in place: header, chunk header, separator, and the
    // file's bytes read straight after them.
    std::string head = json{{"file_id", d.fileID}, {"index", index}}.dump();
    head.push_back('\x1e');
    const size_t at = 12 + head.size();
    // A buffer a connection gave back after writing an earlier chunk: every
    // byte sent is written below.
    std::vector<uint8_t> bytes = reply_buffers::take(at + static_cast<size_t>(d.chunkSize));
    ssize_t n = ::pread(fd, bytes.data() + at, static_cast<size_t>(d.chunkSize),
                        static_cast<off_t>((index - 1) * d.chunkSize));
    if (n < 0) break;
    bytes.resize(at + static_cast<size_t>(n));
    std::memcpy(bytes.data() + 12, head.data(), head.size());
    writeFrameHeader(bytes.data(), kChunkServer, kFlagsLow, d.streamId,
                     static_cast<uint32_t>(head.size() + static_cast<size_t>(n)));
    if (d.corrupt && index == *d.corrupt && n > 0) bytes[at] ^= 0xFF;
    if (d.delay && index == *d.delay && index < d.totalChunks) {
      d.held = std::move(bytes);
      continue;
    }
    replies.push_back(std::move(bytes));
    if (!d.held.empty()) replies.push_back(std::exchange(d.held, {}));
  }
  if (d.nextSend > d.totalChunks && !d.endSent) {
    d.endSent = true;
    d.closeFile();
    json e = {{"file_id", d.fileID}, {"total_chunks", d.totalChunks}, {"sha256", d.sha256}};
    replies.push_back(encodeFrame(kDownloadEnd, kFlagsLow, d.streamId, e.dump()));
  }
}

void FileRoutes::onCancel(const std::string& user, std::string_view payload,
                          const std::vector<ConnectionRecord>& records,
                          std::map<uint64_t, std::weak_ptr<Session>>& sessions, Forwards& out) {
  json c = parseObject(payload);
  std::string id = str(c, "file_id");
  std::string reason = str(c, "reason");
  cancels_.push_back(user + " " + id + " " + reason);
  json notice = {{"file_id", id}, {"reason", reason}};
  auto bytes = encodeFrame(kCancel, kFlagsNormal, 0, notice.dump());
  std::string owner, recipient;
  if (auto it = uploads_.find(id); it != uploads_.end() && it->second->owner == user) {
    owner = user;
    recipient = it->second->recipient;
    ::unlink(it->second->path.c_str());
    uploads_.erase(it);
  }
  if (auto it = stored_.find(id); it != stored_.end()) {
    owner = it->second->owner;
    recipient = it->second->recipient;
    if (owner == user) {
      discard(id, *it->second);
      stored_.erase(it);
    }
  }
  if (owner == user) {
    // The sender withdrew the file: every download of it stops.
    for (auto it = downloads_.begin(); it != downloads_.end();) {
      it = it->first.second == id ? downloads_.erase(it) : std::next(it);
    }
    if (!recipient.empty() && recipient != user) {
      sendToUser(recipient, bytes, records, sessions, out);
    }
    return;
  }
  if (downloads_.erase({user, id}) != 0 && !owner.empty()) {
    sendToUser(owner, bytes, records, sessions, out);
  }
}

void FileRoutes::refuseUpload(int n) {
  std::lock_guard lk(mu_);
  refuseCountdown_ = n;
}

void FileRoutes::holdUploadAcksFrom(std::optional<int64_t> index) {
  std::lock_guard lk(mu_);
  holdFrom_ = index;
}

void FileRoutes::dropDownloadChunk(int64_t index) {
  std::lock_guard lk(mu_);
  dropChunk_ = index;
}

void FileRoutes::delayDownloadChunk(int64_t index) {
  std::lock_guard lk(mu_);
  delayChunk_ = index;
}

void FileRoutes::corruptDownloadChunk(int64_t index) {
  std::lock_guard lk(mu_);
  corruptChunk_ = index;
}

void FileRoutes::pauseDownloadsAfter(int64_t index) {
  std::lock_guard lk(mu_);
  pauseAfter_ = index;
}

void FileRoutes::cutStoredFilesAt(std::optional<int64_t> bytes) {
  std::lock_guard lk(mu_);
  cutAt_ = bytes;
}

std::vector<uint8_t> FileRoutes::storedBytes(const std::string& fileID) const {
  std::string path;
  {
    std::lock_guard lk(mu_);
    auto it = stored_.find(fileID);
    if (it == stored_.end()) return {};
    path = it->second->path;
  }
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void FileRoutes::setDownloadChunkSize(int64_t bytes) {
  std::lock_guard lk(mu_);
  downloadChunkSize_ = bytes;
}

void FileRoutes::setUploadHints(int64_t window, int64_t chunk) {
  std::lock_guard lk(mu_);
  hintWindow_ = window;
  hintChunk_ = chunk;
}

std::vector<FileRoutes::ChunkSeen> FileRoutes::uploadChunks(const std::string& fileID) const {
  std::lock_guard lk(mu_);
  auto it = chunksSeen_.find(fileID);
  return it == chunksSeen_.end() ? std::vector<ChunkSeen>{} : it->second;
}

int64_t FileRoutes::uploadAckedUpTo(const std::string& fileID) const {
  std::lock_guard lk(mu_);
  auto it = ackedUpTo_.find(fileID);
  return it == ackedUpTo_.end() ? -1 : it->second;
}

std::string FileRoutes::storedSHA256(const std::string& fileID) const {
  std::lock_guard lk(mu_);
  auto it = stored_.find(fileID);
  return it == stored_.end() ? std::string() : it->second->sha256;
}

std::vector<std::string> FileRoutes::storedContents(const std::string& owner,
                                                    const std::string& kind) const {
  std::lock_guard lk(mu_);
  std::vector<std::string> out;
  for (const auto& [id, f] : stored_) {
    if (f->owner != owner || f->kind != kind || f->sha256.empty()) continue;
    std::ifstream in(f->path, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

std::vector<std::string> FileRoutes::cancels() const {
  std::lock_guard lk(mu_);
  return cancels_;
}

bool FileRoutes::waitUntil(const std::function<bool()>& pred,
                           std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lk(mu_);
  for (;;) {
    const uint64_t seen = version_;
    lk.unlock();
    if (pred()) return true;
    lk.lock();
    if (!cv_.wait_until(lk, deadline, [&] { return version_ != seen; })) {
      lk.unlock();
      return pred();
    }
  }
}

}  // namespace kandro::testing

namespace kandro::testing {

std::vector<std::pair<uint64_t, std::string>> FileRoutes::announcementsAfter(
    const std::string& user, uint64_t after) const {
  std::lock_guard lk(mu_);
  std::vector<std::pair<uint64_t, std::string>> out;
  auto it = announced_.find(user);
  if (it == announced_.end()) return out;
  for (const auto& [seq, id] : it->second) {
    auto st = stored_.find(id);
    if (seq > after && st != stored_.end()) out.emplace_back(seq, st->second->announcement);
  }
  return out;
}

}  // namespace kandro::testing
