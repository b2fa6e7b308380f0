// The loopback service's contacts (frame type 41): each user's contact
// records with a change sequence for cursor sync, the block list, and the
// presence privacy setting. Deletions stay as deleted records so that a sync
// hands them on; an update older than the stored record is rejected. Answers
// are "result" (upsert, block), "changes" (sync, in pages of kSyncPage records
// of which all but the last say "more"; and what the user's other devices
// hear of a change), "privacy" and "error"; every record carries the
// block state and its revision. Each user's block list and hide-activity
// setting can be kept in a folder, for the next start of the service.
//
// Thread safety: none of its own; ServiceCore calls it under its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "pkg/frame/records_account.h"
#include "testing/service/user_routes.h"

namespace kandro::testing {

class ContactsRoutes {
 public:
  static bool handles(uint16_t type) { return type == 41; }
  void onFrame(const RouteContext& ctx, std::string_view payload);

  // True when `owner` has blocked `other`.
  bool blocks(const std::string& owner, const std::string& other) const;
  // The users whose contacts list `user` (a deleted record does not count).
  std::set<std::string> holdersOf(const std::string& user) const;
  // The users `owner`'s contacts list (a deleted record does not count).
  std::set<std::string> listedBy(const std::string& owner) const;
  // True when `user` hides presence and typing from others.
  bool hidesActivity(const std::string& user) const;

  // Keeps each user's block list and hide-activity setting in `folder` from
  // now on, taking up what an earlier start kept there; "" or why it cannot
  // (contacts_store_file.cpp).
  std::string keepIn(const std::string& folder);

  // Told after the owner's hide-activity setting changed, and after `owner`
  // blocked or unblocked `other`.
  std::function<void(const RouteContext& ctx, const std::string& owner)> activityShownChanged;
  std::function<void(const RouteContext& ctx, const std::string& owner, const std::string& other)>
      blockChanged;

  // Bounds: records kept per user, records per upload, records per sync page.
  static constexpr size_t kMaxContacts = 5000;
  static constexpr size_t kMaxUpsert = 200;
  static constexpr size_t kSyncPage = 100;

 private:
  struct Stored {
    frame::ContactRecord record;
    uint64_t seq = 0;
  };
  struct Book {
    std::map<std::string, Stored> contacts;  // by kandro_id
    uint64_t seq = 0;
    std::set<std::string> blocked;
    bool hideActivity = false;
    // A stored record as it is sent: with its block state and revision.
    frame::ContactRecord record(const Stored& s) const;
    frame::SyncCursor cursor() const;
  };

  void upsert(Book& book, const frame::ContactsRequest& req, frame::ContactsResponse& answer);
  void sync(const Book& book, const frame::ContactsRequest& req,
            frame::ContactsResponse& answer) const;
  // Writes `user`'s kept settings, when a folder keeps them.
  void save(const std::string& user) const;

  std::map<std::string, Book> books_;
  std::string folder_;  // where the settings are kept; "" while nowhere
};

}  // namespace kandro::testing
