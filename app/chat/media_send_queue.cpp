#include "app/chat/media_send_queue.h"

#include <algorithm>

namespace kandro::chat {

void MediaSendQueue::reserve(const QString& peer, const std::string& fileId) {
  lines_[peer].waiting.push_back({fileId, std::nullopt});
}

std::optional<MediaSendQueue::Send> MediaSendQueue::ready(Send send) {
  const QString peer = send.peer;
  auto& waiting = lines_[peer].waiting;
  auto it = std::find_if(waiting.begin(), waiting.end(),
                         [&](const Entry& e) { return e.fileId == send.payload.fileId; });
  if (it == waiting.end()) {
    waiting.push_back({send.payload.fileId, std::move(send)});
  } else {
    it->send = std::move(send);
  }
  return next(peer);
}

std::optional<MediaSendQueue::Send> MediaSendQueue::drop(const QString& peer,
                                                         const std::string& fileId) {
  auto line = lines_.find(peer);
  if (line == lines_.end()) return std::nullopt;
  std::erase_if(line->second.waiting, [&](const Entry& e) { return e.fileId == fileId; });
  return next(peer);
}

std::optional<MediaSendQueue::Send> MediaSendQueue::finished(const QString& peer) {
  auto line = lines_.find(peer);
  if (line == lines_.end()) return std::nullopt;
  line->second.uploading = false;
  return next(peer);
}

std::optional<MediaSendQueue::Send> MediaSendQueue::next(const QString& peer) {
  auto line = lines_.find(peer);
  if (line == lines_.end()) return std::nullopt;
  Line& l = line->second;
  if (l.uploading) return std::nullopt;
  if (l.waiting.empty()) {
    lines_.erase(line);
    return std::nullopt;
  }
  if (!l.waiting.front().send) return std::nullopt;
  Send send = std::move(*l.waiting.front().send);
  l.waiting.pop_front();
  l.uploading = true;
  return send;
}

}  // namespace kandro::chat
