#include "app/store/message_change_log.h"

#include <utility>

namespace kandro::store {

void MessageChangeLog::push(Entry entry) {
  entries_.push_back(std::move(entry));
  ++next_;
  if (entries_.size() > kKept) {
    entries_.pop_front();
    ++first_;
  }
}

void MessageChangeLog::noteMessage(const Uuid& chatId, const Uuid& rowId, Date timestamp,
                                   Write how) {
  Entry e;
  e.what = What::message;
  e.how = how;
  e.chatId = chatId;
  e.rowId = rowId;
  e.timestamp = timestamp;
  push(std::move(e));
}

void MessageChangeLog::noteEvent(const std::string& peerId, const std::string& kind,
                                 const std::string& targetId) {
  Entry e;
  e.what = What::event;
  e.peerId = peerId;
  e.targetId = targetId;
  e.receipt = kind == "receipt";
  push(std::move(e));
}

void MessageChangeLog::noteShared() {
  Entry e;
  e.what = What::shared;
  push(std::move(e));
}

void MessageChangeLog::reset() {
  entries_.clear();
  first_ = next_;
}

MessageChanges MessageChangeLog::since(std::uint64_t cursor, const Uuid& chatId,
                                       const std::string& peerId) const {
  MessageChanges out;
  out.cursor = next_;
  if (cursor < first_ || cursor > next_) {
    out.complete = false;
    return out;
  }
  for (auto it = entries_.begin() + static_cast<std::ptrdiff_t>(cursor - first_);
       it != entries_.end(); ++it) {
    const Entry& e = *it;
    switch (e.what) {
      case What::shared:
        out.shared = true;
        break;
      case What::event:
        if (e.peerId != peerId) break;
        if (e.receipt) {
          out.receipts = true;
        } else {
          out.eventTargets.insert(e.targetId);
        }
        break;
      case What::message:
        if (e.chatId != chatId) break;
        switch (e.how) {
          case Write::insert:
            // A row id written anew after a delete is a new row.
            out.removed.erase(e.rowId);
            out.inserted.insert(e.rowId);
            out.timestamps[e.rowId] = e.timestamp;
            break;
          case Write::update:
            if (out.inserted.count(e.rowId) == 0) out.updated.insert(e.rowId);
            out.timestamps[e.rowId] = e.timestamp;
            break;
          case Write::remove:
            // Written and deleted since the cursor: the reader never saw it.
            if (out.inserted.erase(e.rowId) == 0) out.removed.insert(e.rowId);
            out.updated.erase(e.rowId);
            out.timestamps.erase(e.rowId);
            break;
        }
        break;
    }
  }
  return out;
}

}  // namespace kandro::store
