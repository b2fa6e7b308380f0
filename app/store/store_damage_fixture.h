// Test helpers: a store file with some history, written the way an earlier
// start of the app would have left it, and ways to damage it. Test-only; not
// part of the library.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "app/store/chat.h"
#include "app/store/chat_message.h"
#include "app/store/chat_store.h"

namespace kandro::store::testing {

inline constexpr int kChats = 2;
inline constexpr int kMessagesPerChat = 300;
inline constexpr std::uintmax_t kPage = 4096;

// Two chats with their messages in a closed store at `file` with no
// companion files. It is written under another name and moved into place, so
// this process did not create `file`.
inline bool writeHistory(const std::filesystem::path& file) {
  const auto made = file.parent_path() / "earlier-start.sqlite";
  {
    auto ctx = openChatStoreFile(made);
    if (!ctx.ok()) return false;
    for (int c = 0; c < kChats; ++c) {
      const std::string peer = "peer" + std::to_string(c);
      auto chat =
          Chat::make(Uuid::random(), peer, std::nullopt, peer, std::nullopt, now(), 0, false);
      (*ctx)->insert(chat);
      for (int i = 0; i < kMessagesPerChat; ++i) {
        auto m = KandroChatMessage::make(Uuid::random(), chat->id(),
                                         KandroChatMessage::MessageKind::text, peer, false,
                                         KandroChatMessage::FileState::idle, dateFromSeconds(i));
        m->setBody("message " + std::to_string(i) + " " + std::string(200, 'a' + c));
        (*ctx)->insert(m);
      }
    }
    if (!(*ctx)->save().ok()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(made, file, ec);
  return !ec;
}

inline void overwrite(const std::filesystem::path& file, std::uintmax_t offset,
                      const std::string& bytes) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Zeroes the page in the middle of the file: some messages are lost.
inline void zeroMiddlePage(const std::filesystem::path& file) {
  const auto pages = std::filesystem::file_size(file) / kPage;
  overwrite(file, (pages / 2) * kPage, std::string(kPage, '\0'));
}

}  // namespace kandro::store::testing
