// ChannelPosts: bringing the files of channel post attachments to disk, on
// request and by the auto-download rules, and the notices that a post's
// chat changed. A finished file is placed at Media/<type>/<file id>.<ext>;
// an attachment whose type is not a media folder or whose file id is not a
// plain name is refused, so no file is ever placed by a name from the wire
// outside the media folder.
#include <map>

#include <QFile>
#include <QFileInfo>

#include "app/chat/activity_log.h"
#include "app/chat/channel_posts.h"
#include "app/media/prep/media_folders.h"

namespace kandro::chat {
namespace {

bool placeable(const store::PostAttachment& a) {
  return media::isMediaKind(a.mediaType()) && media::isSafeFileIdPart(a.fileId());
}

void logRefused() { logActivity("✗ post file refused: unsupported media type or file id"); }

// The file name extension of the common media types, for a download that
// arrives under its bare file id: the stored file keeps its kind visible to
// the programs that open it.
QString extensionOf(const std::optional<std::string>& mime) {
  static const std::map<std::string, const char*> known{
      {"image/jpeg", "jpg"},  {"image/png", "png"}, {"image/gif", "gif"},
      {"image/webp", "webp"}, {"video/mp4", "mp4"}, {"video/quicktime", "mov"},
      {"audio/ogg", "ogg"},   {"audio/mp4", "m4a"}, {"audio/mpeg", "mp3"},
  };
  if (!mime) return {};
  auto it = known.find(*mime);
  return it == known.end() ? QString() : QString::fromLatin1(it->second);
}

// `path` with the extension of `mime` when it has none and the rename works.
QString withExtension(const QString& path, const std::optional<std::string>& mime) {
  if (!QFileInfo(path).suffix().isEmpty()) return path;
  const QString ext = extensionOf(mime);
  if (ext.isEmpty()) return path;
  const QString named = path + "." + ext;
  if (QFileInfo::exists(named)) return path;
  return QFile::rename(path, named) ? named : path;
}

}  // namespace

void ChannelPosts::downloadMedia(const std::string& fileId) {
  if (fileId.empty() || deps_.inTransfer(fileId)) return;
  store::AttachmentPtr a = storage().posts().postAttachment(fileId);
  if (!a) return;
  if (media::resolveMediaPath(a->filePath())) return;
  if (!placeable(*a)) {
    logRefused();
    return;
  }
  deps_.beginTransfer(fileId);
  a->setStateRaw("downloading");
  storage().saveChanges();
  auto client = deps_.client();
  const std::string room = a->roomId();
  QPointer<ChannelPosts> weak(this);
  deps_.pool->start([client, room, fileId, weak] {
    if (client && client->transfers().downloadChannelMedia(room, fileId) == 0) return;
    onMainThread(weak, [fileId](ChannelPosts& posts) { posts.resetMediaDownload(fileId); });
  });
}

void ChannelPosts::resetMediaDownload(const std::string& fileId) {
  deps_.endTransfer(fileId);
  store::AttachmentPtr a = storage().posts().postAttachment(fileId);
  if (!a) return;
  a->setStateRaw("idle");
  storage().saveChanges();
}

bool ChannelPosts::finishMediaDownload(const std::string& fileId, const std::string& path) {
  const auto bar = fileId.find('|');
  const std::string key = bar == std::string::npos ? fileId : fileId.substr(bar + 1);
  store::AttachmentPtr a = storage().posts().postAttachment(key);
  if (!a) return false;
  if (!placeable(*a)) {
    logRefused();
    deps_.endTransfer(key);
    a->setStateRaw("idle");
    storage().saveChanges();
    return true;
  }
  const QString moved = media::moveIntoMediaFolder(
      withExtension(QString::fromStdString(path), a->mime()),
      QString::fromStdString(a->mediaType()), QString::fromStdString(key));
  a->setFilePath(moved.toStdString());
  a->setStateRaw("done");
  // Saved once the transfer has ended, so that the store's announcement
  // shows the attachment done.
  deps_.endTransfer(key);
  storage().saveChanges();
  return true;
}

void ChannelPosts::autoDownloadMedia(const store::KandroChatMessage& message) {
  if (message.kind() != store::KandroChatMessage::MessageKind::post) return;
  for (const store::AttachmentPtr& a : storage().posts().postAttachments(message)) {
    if (deps_.autoDownloads(a->mediaType())) downloadMedia(a->fileId());
  }
}

}  // namespace kandro::chat
