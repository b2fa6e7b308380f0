// `ChannelReactions`: the reaction counts, own reactions and service-counted
// poll votes of channel posts. The service does not push them; screens and
// the chat view model say which posts they want fresh, and this asks for
// them in batches: a post at most once a minute unless forced, one request
// per room and per 50 posts, sent 0.3 s after the first wanted post. Answers
// are written into the stored posts (only the texts that changed); one save,
// which the store announces, follows when anything changed.
//
// The own-choice operations record the user's reaction, vote or answer on
// the stored post at once; the forced request that follows brings the
// service's counts.
//
// Chunks go out one after the other, never in parallel; a failed chunk
// clears the throttle of its posts. `askedAt` is not persisted and is pruned
// to the last minute once it holds more than 2000 posts.
//
// Thread safety: main thread only, like the store and the clock. The pending
// send and waiting answers hold the object weakly and do nothing once it is
// gone.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/chat/channel_reactions_port.h"
#include "app/client/group_payloads.h"
#include "app/state/state_clock.h"
#include "app/store/storage_service.h"

namespace kandro::groups {

class ChannelReactions final : public chat::ChannelReactionsPort {
 public:
  using Answer = std::optional<std::vector<app::GroupReactionsWire>>;
  // Sends one "reactions" request; `done` gets the entries, none on failure.
  using Ask = std::function<void(const std::string& room, const std::vector<std::string>& ids,
                                 const std::vector<std::string>& pollIds,
                                 std::function<void(Answer)> done)>;

  static constexpr double kMinInterval = 60.0;
  static constexpr double kBatchDelay = 0.3;
  static constexpr std::size_t kChunk = 50;
  static constexpr std::size_t kAskedAtLimit = 2000;

  ChannelReactions(store::StorageService& storage, state::StateClock& clock);
  ~ChannelReactions() override;
  ChannelReactions(const ChannelReactions&) = delete;
  ChannelReactions& operator=(const ChannelReactions&) = delete;

  // Until set, every request fails at once.
  void setAsk(Ask ask) { ask_ = std::move(ask); }

  void want(const std::string& room, const std::string& messageId, bool force) override;
  // Run by the scheduled send; sends what is queued and applies the answers.
  void sendWanted();
  // The ids, in order, whose stored post has a poll that is not open.
  std::vector<std::string> closedPollIds(const std::string& room,
                                         const std::vector<std::string>& ids);
  void apply(const std::vector<app::GroupReactionsWire>& answer,
             const std::vector<std::string>& ids, const std::string& room);

  void applyOwnReaction(const std::string& room, const std::string& messageId,
                        const std::string& emoji, bool remove) override;
  void applyOwnVote(const std::string& room, const std::string& messageId, std::int64_t option,
                    bool remove) override;
  void applyOwnAnswer(const std::string& room, const std::string& messageId,
                      const std::vector<std::int64_t>& options) override;

  std::size_t askedCount() const { return askedAt_.size(); }
  bool sendPending() const { return flush_ != nullptr; }

 private:
  struct Chunk {
    std::string room;
    std::vector<std::string> ids;
  };
  void sendChunks(std::vector<Chunk> chunks, std::size_t next);
  void finishSend();
  store::MessagePtr post(const store::Chat& chat, const std::string& wireId);

  store::StorageService& storage_;
  state::StateClock& clock_;
  Ask ask_;
  std::map<std::string, std::set<std::string>> wanted_;
  std::map<std::string, store::Date> askedAt_;
  state::TimerPtr flush_;
  std::shared_ptr<ChannelReactions*> self_;
};

}  // namespace kandro::groups
