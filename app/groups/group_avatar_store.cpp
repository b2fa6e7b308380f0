#include "app/groups/group_avatar_store.h"

#include <array>
#include <type_traits>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "app/people/profiles/profile_cache_files.h"
#include "internal/json/json_reader.h"

namespace kandro::groups {
namespace {

using nlohmann::json;

constexpr std::array<double, 3> kFetchPauses{0.5, 2.0, 5.0};
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kOwnerFolder = kOwnerOnly | QFileDevice::ExeOwner;

void putText(json& j, const char* key, const std::optional<std::string>& value) {
  if (value) j[key] = *value;
}

// An optional member: absent or null leaves `out` absent; any other value
// must be of the member's type.
template <typename T>
bool readOptional(const json& j, const char* key, std::optional<T>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  const bool fits = std::is_same_v<T, std::string> ? it->is_string() : it->is_number_integer();
  if (fits) out = it->template get<T>();
  return fits;
}

QByteArray encodeEntry(const GroupAvatarStore::Entry& entry) {
  json avatar = {{"rev", entry.avatar.rev}};
  putText(avatar, "kind", entry.avatar.kind);
  putText(avatar, "color", entry.avatar.color);
  putText(avatar, "emoji", entry.avatar.emoji);
  json j = {{"avatar", avatar}};
  if (entry.imageRev) j["imageRev"] = *entry.imageRev;
  if (entry.eventRev) j["eventRev"] = *entry.eventRev;
  return QByteArray::fromStdString(j.dump());
}

// An entry is an avatar's few short texts and two revisions.
constexpr kandro::json::Limits kEntryLimits{kandro::json::kMaxDepth, size_t{1} << 20};

std::optional<GroupAvatarStore::Entry> decodeEntry(const QByteArray& bytes) {
  const json j =
      kandro::json::parse(std::string_view(bytes.constData(), bytes.size()), kEntryLimits)
          .value_or(json());
  if (!j.is_object()) return std::nullopt;
  auto avatar = j.find("avatar");
  if (avatar == j.end() || !avatar->is_object()) return std::nullopt;
  GroupAvatarStore::Entry entry;
  std::optional<std::int64_t> rev;
  if (!readOptional(*avatar, "rev", rev) || !rev) return std::nullopt;
  entry.avatar.rev = *rev;
  if (!readOptional(*avatar, "kind", entry.avatar.kind) ||
      !readOptional(*avatar, "color", entry.avatar.color) ||
      !readOptional(*avatar, "emoji", entry.avatar.emoji) ||
      !readOptional(j, "imageRev", entry.imageRev) ||
      !readOptional(j, "eventRev", entry.eventRev)) {
    return std::nullopt;
  }
  return entry;
}

void writeOwnerOnly(const QString& path, const QByteArray& bytes) {
  profile::writeFileAtomically(path, bytes);
  QFile::setPermissions(path, kOwnerOnly);
}

app::GroupOpPayload inertReply(const std::string& room) {
  app::GroupOpPayload reply("avatar_get", room);
  reply.ok = false;
  return reply;
}

}  // namespace

GroupAvatarStore::GroupAvatarStore(state::StateClock& clock, QString dataFolder, QObject* parent)
    : QObject(parent), clock_(clock), dataFolder_(std::move(dataFolder)) {
  setOperations({}, {});
}

GroupAvatarStore::~GroupAvatarStore() = default;

void GroupAvatarStore::setOperations(Open open, Fetch fetch) {
  open_ = open ? std::move(open)
               : Open([](const std::string&, const QByteArray&) -> std::optional<QByteArray> {
                   return std::nullopt;
                 });
  fetch_ =
      fetch ? std::move(fetch)
            : Fetch([](const std::string& room, const std::optional<std::string>&,
                       std::function<void(app::GroupOpPayload)> done) { done(inertReply(room)); });
}

bool GroupAvatarStore::isPlainName(const std::string& room) {
  if (room.empty() || room == "." || room == "..") return false;
  return room.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool GroupAvatarStore::isPictureKind(const std::optional<std::string>& kind) {
  return kind && (*kind == "photo" || *kind == "gif" || *kind == "sealed");
}

QString GroupAvatarStore::directory(const std::string& userId) const {
  return dataFolder_ + "/group-avatars/" + profile::userFileName(QString::fromStdString(userId));
}

QString GroupAvatarStore::ensureDirectory() const {
  const QString dir = directory(userId_);
  QDir().mkpath(dir);
  QFile::setPermissions(dir, kOwnerFolder);
  return dir;
}

std::optional<QString> GroupAvatarStore::fileOf(const std::string& room, const char* suffix) const {
  if (userId_.empty() || !isPlainName(room)) return std::nullopt;
  return ensureDirectory() + "/" + QString::fromStdString(room) + suffix;
}

void GroupAvatarStore::load(const std::string& userId) {
  const bool folderExists = QFileInfo(directory(userId)).isDir();
  if (userId == userId_ && (folderExists || entries_.empty())) return;
  if (profiles_) {
    for (const auto& [room, entry] : entries_) profiles_->setRoom(QString::fromStdString(room), {});
  }
  userId_ = userId;
  entries_.clear();
  memoryImages_.clear();
  if (userId_.empty()) return;
  const QDir dir(ensureDirectory());
  for (const QFileInfo& file : dir.entryInfoList(QDir::Files)) {
    if (file.suffix() != "json") continue;
    const std::string room = file.fileName().chopped(5).toStdString();
    if (!isPlainName(room)) continue;
    auto bytes = profile::readFileBytes(file.filePath());
    if (!bytes) continue;
    auto entry = decodeEntry(*bytes);
    if (!entry) continue;
    entries_[room] = *entry;
    publish(room);
  }
}

void GroupAvatarStore::apply(const std::string& room,
                             const std::optional<app::GroupAvatarWire>& avatar,
                             const std::optional<QByteArray>& image,
                             const std::optional<std::string>& invite) {
  if (!avatar) return;
  auto held = entries_.find(room);
  if (held != entries_.end() && held->second.avatar.rev > avatar->rev) return;
  Entry entry = held != entries_.end() ? held->second : Entry{};
  entry.avatar = *avatar;
  const bool picture = isPictureKind(avatar->kind);
  if (picture && image) {
    entry.imageRev = avatar->rev;
    writeImage(room, *image);
  } else if (!picture) {
    entry.imageRev.reset();
    dropImage(room);
  }
  entries_[room] = entry;
  save(room);
  publish(room);
  if (picture && entry.imageRev != avatar->rev) startFetch(room, invite);
}

void GroupAvatarStore::remove(const std::string& room) {
  entries_.erase(room);
  if (auto json = fileOf(room, ".json")) profile::removeFile(*json);
  dropImage(room);
  if (profiles_) profiles_->setRoom(QString::fromStdString(room), {});
}

std::int64_t GroupAvatarStore::rev(const std::string& room) const {
  auto it = entries_.find(room);
  return it == entries_.end() ? 0 : it->second.avatar.rev;
}

std::int64_t GroupAvatarStore::eventRev(const std::string& room) const {
  auto it = entries_.find(room);
  return it == entries_.end() ? 0 : it->second.eventRev.value_or(0);
}

void GroupAvatarStore::recordEventRev(const std::string& room, std::int64_t rev) {
  auto it = entries_.find(room);
  if (it == entries_.end()) return;
  const auto& held = it->second.eventRev;
  if ((!held && rev > 0) || (held && *held < rev)) {
    it->second.eventRev = rev;
    save(room);
  }
}

void GroupAvatarStore::save(const std::string& room) {
  auto it = entries_.find(room);
  if (it == entries_.end()) return;
  if (auto path = fileOf(room, ".json")) writeOwnerOnly(*path, encodeEntry(it->second));
}

void GroupAvatarStore::publish(const std::string& room) {
  auto it = entries_.find(room);
  if (it == entries_.end() || !profiles_) return;
  const app::GroupAvatarWire& avatar = it->second.avatar;
  profile::ProfileDraft draft;
  std::optional<profile::ProfileDraft> shown = draft;
  if (isPictureKind(avatar.kind)) {
    shown->avatar = readImage(room);
  } else if (avatar.kind == std::optional<std::string>("color")) {
    shown->avatarColor = avatar.color;
  } else if (avatar.kind == std::optional<std::string>("emoji")) {
    shown->avatarColor = avatar.color;
    shown->avatarEmoji = avatar.emoji;
  } else {
    shown.reset();
  }
  profiles_->setRoom(QString::fromStdString(room), shown);
}

void GroupAvatarStore::writeImage(const std::string& room, const QByteArray& bytes) {
  if (auto path = fileOf(room, ".img")) {
    writeOwnerOnly(*path, bytes);
  } else {
    memoryImages_[room] = bytes;
  }
}

void GroupAvatarStore::dropImage(const std::string& room) {
  memoryImages_.erase(room);
  if (auto path = fileOf(room, ".img")) profile::removeFile(*path);
}

std::optional<QByteArray> GroupAvatarStore::readImage(const std::string& room) const {
  if (auto path = fileOf(room, ".img")) return profile::readFileBytes(*path);
  auto it = memoryImages_.find(room);
  if (it == memoryImages_.end()) return std::nullopt;
  return it->second;
}

void GroupAvatarStore::startFetch(const std::string& room,
                                  const std::optional<std::string>& invite) {
  if (!asking_.insert(room).second) return;
  fetchPass(room, invite, 0);
}

void GroupAvatarStore::fetchPass(const std::string& room, const std::optional<std::string>& invite,
                                 int pause) {
  QPointer<GroupAvatarStore> self(this);
  fetch_(room, invite, [self, room, invite, pause](app::GroupOpPayload reply) {
    if (!self) return;
    const std::int64_t replied = reply.avatar ? reply.avatar->rev : 0;
    const bool behind = reply.succeeded() && replied < self->rev(room);
    if (behind && pause < static_cast<int>(kFetchPauses.size())) {
      self->pauses_[room] = self->clock_.after(kFetchPauses[static_cast<std::size_t>(pause)],
                                               [self, room, invite, pause] {
                                                 if (self) self->fetchPass(room, invite, pause + 1);
                                               });
      return;
    }
    self->finishFetch(room, reply);
  });
}

void GroupAvatarStore::finishFetch(const std::string& room, const app::GroupOpPayload& reply) {
  asking_.erase(room);
  pauses_.erase(room);
  auto it = entries_.find(room);
  if (!reply.succeeded() || !reply.avatarData || reply.avatarData->empty() ||
      it == entries_.end() || !reply.avatar) {
    return;
  }
  if (it->second.avatar.rev > reply.avatar->rev) return;
  QByteArray bytes(reinterpret_cast<const char*>(reply.avatarData->data()),
                   static_cast<qsizetype>(reply.avatarData->size()));
  if (reply.avatar->kind == std::optional<std::string>("sealed")) {
    auto opened = open_(room, bytes);
    if (!opened) return;
    bytes = *opened;
  }
  it->second.imageRev = reply.avatar->rev;
  writeImage(room, bytes);
  save(room);
  publish(room);
}

}  // namespace kandro::groups
