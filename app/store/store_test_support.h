// Test helpers: a temporary folder and a storage service over a store file in
// it. Test-only; not part of the library.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/store/chat_store.h"
#include "app/store/storage_service.h"

namespace kandro::store::testing {

// What SQLite does for `run`, in steps of its virtual machine (counted by
// the hundred): a read that walks a table takes steps for every row.
inline std::int64_t sqliteSteps(Database& db, const std::function<void()>& run) {
  std::int64_t hundreds = 0;
  sqlite3_progress_handler(
      db.handle(), 100,
      [](void* count) {
        ++*static_cast<std::int64_t*>(count);
        return 0;
      },
      &hundreds);
  run();
  sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
  return hundreds * 100;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kandro-store-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& p, const std::string& content = "data") {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// A storage service over `kandro.sqlite` in a temporary folder; files may be
// removed under `downloads()` only.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { open(); }

  void open() {
    auto ctx = openChatStore(dir_.path() / "store");
    ASSERT_TRUE(ctx.ok()) << ctx.error().message();
    context_ = *ctx;
    service_ = std::make_unique<StorageService>();
    service_->configure(context_);
    StorageOptions options;
    options.fileRoots = {downloads()};
    options.mediaFolder = dir_.path() / "Media";
    options.diagnosticLog = [this](const std::string& line) { log_.push_back(line); };
    service_->setOptions(options);
  }

  // Drops the context (unsaved changes go) and opens the file again.
  void reopen() {
    service_.reset();
    context_.reset();
    open();
  }

  std::filesystem::path downloads() const { return dir_.path() / "downloads"; }
  StorageService& s() { return *service_; }
  ModelContext& ctx() { return *context_; }

  MessagePtr addMessage(const Chat& chat, const std::string& messageId, double seconds,
                        KandroChatMessage::MessageKind kind = KandroChatMessage::MessageKind::text,
                        bool outgoing = false, const std::string& sender = "bob") {
    auto m = KandroChatMessage::make(Uuid::random(), chat.id(), kind, sender, outgoing,
                                     KandroChatMessage::FileState::idle, dateFromSeconds(seconds));
    if (!messageId.empty()) m->setMessageId(messageId);
    ctx().insert(m);
    return m;
  }

  EventPtr makeEvent(const std::string& peer, const std::string& eventId, const std::string& target,
                     const std::string& sender, const std::string& kind,
                     std::optional<std::string> text, double seconds) {
    return MessageEvent::make(peer, eventId, target, sender, kind, std::move(text), std::nullopt,
                              false, dateFromSeconds(seconds));
  }

  TempDir dir_;
  std::shared_ptr<ModelContext> context_;
  std::unique_ptr<StorageService> service_;
  std::vector<std::string> log_;
};

}  // namespace kandro::store::testing
