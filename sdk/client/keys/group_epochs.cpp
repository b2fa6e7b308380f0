#include "sdk/client/keys/group_epochs.h"

namespace kandro::client {

GroupEpochs::GroupEpochs(std::string user, std::shared_ptr<E2EEStore> store,
                         concurrency::Clock& clock, const KeysQueue& queue,
                         std::shared_ptr<logger::Logger> logger, GroupMembership& membership,
                         EpochsDirectory& directory, GroupChains& chains, Wiring wiring)
    : wants_(clock, queue, directory, std::move(wiring.askEpoch),
             [this](const std::string& group, const e2ee::Bytes& keyID) {
               auto ring = keyring_.hold();
               const GroupKeys* keys = ring.group(group);
               return keys != nullptr && keys->epoch(keyID) != nullptr;
             }),
      keyring_(user, std::move(store), clock, queue, logger, membership, wants_),
      sealing_(keyring_, wants_, chains, directory, std::move(wiring.renewIfOld)),
      rotation_(keyring_, membership, clock),
      packets_(
          std::move(user), clock, std::move(logger), keyring_, membership, directory,
          EpochPackets::Wiring{std::move(wiring.onGroupKeys), std::move(wiring.onGroupKeysChanged),
                               std::move(wiring.fetchMembers)}) {}

}  // namespace kandro::client
