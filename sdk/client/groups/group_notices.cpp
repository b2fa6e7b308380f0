// What the app learns of encrypted groups outside their messages: whether a
// group is encrypted, the notice that its keys came, and the outcomes of the
// encrypted-group operations that the C interface runs on tasks of its own.
#include "sdk/client/groups/groups.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

bool Groups::IsEncryptedGroup(const std::string& group) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys) return false;
  const std::optional<bool> known = keys->groupEpochs().keyring().encryptedGroup(group);
  if (!known) return false;  // neither marked nor holding keys
  // A mark of "plain" never hides keys held here.
  return *known || keys->groupEpochs().keyring().holdsGroupKeys(group);
}

void Groups::groupKeysCame(const std::string& group) {
  if (auto keys = env_.keys ? env_.keys() : nullptr)
    keys->groupEpochs().keyring().noteEncryptedGroup(group, true);
  calls_.add("onGroupKeys", [this, group] {
    if (auto h = onKeys_.get()) h(group);
  });
}

void Groups::DeliverGroupOpReply(frame::GroupOpPayload reply) {
  calls_.add("onGroupOpReply", [this, reply = std::move(reply)] {
    if (auto h = onOpReply_.get()) h(reply);
  });
}

}  // namespace kandro::client
