// Missing group epochs: the wants of the open path, asked of the message's
// sender 10 s after the first message that needs one, again at most once a
// minute, at most 512 at a time.
#include "sdk/client/keys/wanted_epochs.h"

#include <algorithm>

#include "sdk/client/keys/epochs_directory.h"

namespace kandro::client {

namespace {

std::string wantName(const std::string& group, const e2ee::Bytes& keyID) {
  return group + "/" + keyID.String();
}

}  // namespace

WantedEpochs::WantedEpochs(concurrency::Clock& clock, const KeysQueue& queue,
                           EpochsDirectory& directory, Ask ask, Holds holds)
    : clock_(clock),
      directory_(directory),
      ask_(std::move(ask)),
      holds_(std::move(holds)),
      queue_(queue) {}

void WantedEpochs::wantEpoch(const std::string& groupID, const std::string& sender,
                             const e2ee::Bytes& keyID) {
  KeysQueue::Turn turn(queue_);
  const std::string name = wantName(groupID, keyID);
  auto it = wants_.find(name);
  if (it == wants_.end()) {
    if (wants_.size() >= kMaxEpochWants) return;
    it = wants_.emplace(name, EpochWant{groupID, sender, keyID, std::nullopt, false}).first;
  }
  EpochWant& want = it->second;
  // Without a way to ask the want is only noted (and ends when its epoch is
  // stored).
  if (!ask_ || want.scheduled) return;
  if (want.asked && clock_.now() - *want.asked < kEpochAskAgain) return;
  want.scheduled = directory_.later(kEpochAskDelay, [this, name] { askWanted(name); });
}

void WantedEpochs::askWanted(const std::string& name) {
  std::optional<EpochWant> found;
  {
    KeysQueue::Turn turn(queue_);
    // Gone: its epoch was stored meanwhile.
    auto it = wants_.find(name);
    if (it == wants_.end()) return;
    found = it->second;
  }
  // Read in a step before this part's: an epoch stored after the reading
  // ends the want before the step below.
  const bool held = holds_(found->group, found->keyID);
  KeysActions a;
  {
    KeysQueue::Turn turn(queue_);
    auto it = wants_.find(name);
    if (it == wants_.end()) return;
    EpochWant& want = it->second;
    want.scheduled = false;
    if (held) {
      wants_.erase(it);
      return;
    }
    want.asked = clock_.now();
    a.calls.push_back([ask = ask_, copy = want] { ask(copy); });
  }
  directory_.carryOut(std::move(a));
}

std::vector<std::string> WantedEpochs::wantedEpochs(const std::string& id) {
  KeysQueue::Turn turn(queue_);
  std::vector<std::string> out;
  for (auto it = wants_.lower_bound(id + "/"); it != wants_.end(); ++it) {
    if (it->first.compare(0, id.size() + 1, id + "/") != 0) break;
    out.push_back(it->first.substr(id.size() + 1));
  }
  return out;
}

void WantedEpochs::epochsStored(const std::string& id, const GroupKeys& keys) {
  KeysQueue::Turn turn(queue_);
  for (auto it = wants_.lower_bound(id + "/"); it != wants_.end();) {
    if (it->first.compare(0, id.size() + 1, id + "/") != 0) break;
    const std::string keyText = it->first.substr(id.size() + 1);
    const bool held =
        std::any_of(keys.Epochs.begin(), keys.Epochs.end(),
                    [&](const e2ee::EpochKey& e) { return e.KeyID.String() == keyText; });
    it = held ? wants_.erase(it) : std::next(it);
  }
}

}  // namespace kandro::client
