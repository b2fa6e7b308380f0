// For tests: records the chats the store announces, one entry per chat of
// each announcement, in order, and counts the announcements that name a
// contact written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/store/storage_service.h"

namespace kandro::store::testing {

class AnnouncedChats {
 public:
  explicit AnnouncedChats(StorageService& storage) : storage_(storage) {
    token_ = storage_.announcements().listen([this](const StoreChange& change) {
      for (const auto& entry : change.chats) chats_.push_back(entry.first.toString());
      if (change.contacts) ++contactWrites_;
    });
  }
  ~AnnouncedChats() { storage_.announcements().stopListening(token_); }
  AnnouncedChats(const AnnouncedChats&) = delete;
  AnnouncedChats& operator=(const AnnouncedChats&) = delete;

  int count() const { return static_cast<int>(chats_.size()); }
  // The id (UUID text) of the `i`th announced chat.
  const std::string& at(std::size_t i) const { return chats_.at(i); }
  void clear() { chats_.clear(); }
  // The announcements so far that named a contact written.
  int contactWrites() const { return contactWrites_; }

 private:
  StorageService& storage_;
  std::uint64_t token_ = 0;
  std::vector<std::string> chats_;
  int contactWrites_ = 0;
};

}  // namespace kandro::store::testing
