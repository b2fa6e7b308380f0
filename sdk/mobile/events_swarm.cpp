#include "sdk/mobile/events_swarm.h"

#include <string_view>

#include "sdk/mobile/trampolines.h"

namespace kandro::mobile {

void onSwarmEventAdapter(const Entry& e, const client::SwarmEvent& ev) {
  auto p = pairOf(e, &ClientCallbacks::onSwarmEvent, &ClientCallbacks::onSwarmEventUD);
  if (!p.fn || ev.AgentID.empty()) return;
  CString agent(ev.AgentID);
  CString raw(std::string_view(reinterpret_cast<const char*>(ev.Raw.data()), ev.Raw.size()));
  bridge_on_swarm_event(p.fn, static_cast<unsigned char>(ev.Type & 0xFF), agent.get(), raw.get(),
                        p.ctx);
}

void wireSwarmAdapter(const EntryPtr& entryPtr, client::Client& c) {
  std::weak_ptr<Entry> weak = entryPtr;
  c.relay().AddOnSwarmEvent([weak](const client::SwarmEvent& ev) {
    if (auto e = weak.lock()) onSwarmEventAdapter(*e, ev);
  });
}

}  // namespace kandro::mobile
