// `MessageSection`: the paging and scrolling logic behind an open chat's
// message list. It keeps a growing window of the newest stored messages
// (100 rows at first, 100 more per page taken from the store, 50 per page
// asked from the service for rooms), remembers which row must stay in place
// while an older page is added, and tells its owner after every rebuild how
// the list should scroll.
//
// It knows neither Qt nor the store: rows come from `Hooks::build`, the
// stored count from `Hooks::storedCount`, and time is passed in, so the
// spacing rules run on any clock.
//
// Thread safety: not thread-safe; one owner thread (the main thread).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/store/ui_chat_message.h"

namespace kandro::chat {

class MessageSection {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  static constexpr std::int64_t kFirstWindow = 100;
  static constexpr std::int64_t kLocalPage = 100;
  static constexpr std::int64_t kServicePage = 50;
  static constexpr std::int64_t kPushedOutWidening = 100;
  static constexpr std::chrono::milliseconds kLocalPageSpacing{500};
  static constexpr std::chrono::milliseconds kArmDelay{800};
  static constexpr std::chrono::milliseconds kServiceAnchorHold{300};

  struct Hooks {
    // The rows of the newest `limit` stored messages (plus live rows), in
    // display order.
    std::function<std::vector<store::UIChatMessage>(std::int64_t limit)> build;
    // How many messages the chat stores, counting at most `limit`.
    std::function<std::int64_t(std::int64_t limit)> storedCount;
    // The rows of up to `limit` stored messages older than the first shown
    // row `oldest`, in display order, built without the shown ones; no value
    // when they cannot be (the window is then built again whole). Unset:
    // always whole.
    std::function<std::optional<std::vector<store::UIChatMessage>>(
        const store::UIChatMessage& oldest, std::int64_t limit)>
        buildOlder;
    // True for a group or channel that the user still takes part in and
    // whose service history is not complete. Unset: never.
    std::function<bool()> serviceHistoryOpen;
  };

  enum class Scroll {
    none,
    toAnchor,       // put the anchor row at the top edge, without animation
    toEndInstant,   // jump to the end mark, without animation
    toEndAnimated,  // scroll to the end mark with animation
  };

  struct ReloadResult {
    Scroll scroll = Scroll::none;
    // The row to keep in place when `scroll` is `toAnchor`.
    std::optional<store::Uuid> anchor;
  };

  enum class OlderPage {
    none,     // nothing to page, or paging not allowed now
    local,    // the window grew; rebuild, then scroll to the anchor
    service,  // the owner must ask the service for history, then report back
  };

  MessageSection(Hooks hooks, std::string selfId);

  // The screen starts showing the chat: paging is armed `kArmDelay` later and
  // the next reload with rows jumps to the end.
  void open(TimePoint now);

  // Rebuilds the rows for the current window. `endInSight`: the end mark was
  // visible before the rebuild.
  ReloadResult reloadRows(bool endInSight);

  // After `loadOlder` gave `local`: puts the older page in front of the
  // shown rows, built on its own when `Hooks::buildOlder` can, else by
  // `reloadRows`.
  ReloadResult addOlderPage(bool endInSight);

  // The rows of changed messages, to put into the shown rows in place.
  struct RowEdits {
    // Row ids of deleted messages; ids not shown are ignored.
    std::vector<store::Uuid> removed;
    // New rows of shown messages, each taking the place of the row with its
    // id; rows not shown are ignored.
    std::vector<store::UIChatMessage> replaced;
    // Rows of new messages, in display order: by time, and rows of one time
    // in the order the store wrote them (as a whole build reads them).
    std::vector<store::UIChatMessage> appended;
  };
  struct EditResult {
    ReloadResult scroll;
    // How many of the oldest rows left the window after the edits.
    std::size_t droppedFront = 0;
  };

  // Applies `edits` in their order (removes, replacements, rows added at
  // the end, then the oldest rows beyond the window leave) when the rows
  // are then the ones `reloadRows` would build; otherwise changes nothing
  // and gives no value (the caller reloads). That is not so when a replaced
  // row's time changed (it moves), an added row is older than a shown one,
  // a removal leaves a gap that older stored rows would fill, or new rows
  // would push out the top row while the end is not in sight.
  std::optional<EditResult> applyEdits(const RowEdits& edits, bool endInSight);

  // Adds one page of older rows when allowed (armed, no service page in
  // flight, at least `kLocalPageSpacing` after the last local page, rows
  // shown). The caller calls `addOlderPage` after `local` and asks the
  // service after `service`.
  OlderPage loadOlder(TimePoint now);

  // The service page has ended, with or without messages.
  void servicePageFinished();
  // Called `kServiceAnchorHold` after `servicePageFinished`: drops the anchor
  // unless another service page has started.
  void releaseAnchorIfIdle();

  // Whether the row is the user's own (text or file sender is the own id or
  // "me", outgoing media).
  bool isOwnRow(const store::UIChatMessage* row) const;

  const std::vector<store::UIChatMessage>& rows() const { return rows_; }
  std::int64_t shownRows() const { return shownRows_; }
  const std::optional<store::Uuid>& olderAnchor() const { return olderAnchor_; }
  bool loadingOlder() const { return loadingOlder_; }
  bool openedAtNewest() const { return openedAtNewest_; }
  void setSelfId(std::string selfId) { selfId_ = std::move(selfId); }

 private:
  ReloadResult scrollAfter(const std::optional<store::Uuid>& lastBefore, bool endInSight);

  Hooks hooks_;
  std::string selfId_;
  std::vector<store::UIChatMessage> rows_;
  std::int64_t shownRows_ = kFirstWindow;
  std::optional<store::Uuid> olderAnchor_;
  bool loadingOlder_ = false;
  std::optional<TimePoint> armedAt_;
  std::optional<TimePoint> olderPageAt_;
  bool openedAtNewest_ = false;
};

}  // namespace kandro::chat
