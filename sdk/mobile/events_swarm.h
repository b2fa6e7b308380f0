// The adapter of swarm events (frame types 48 to 58): the low byte of the
// frame type, the agent id and the raw payload as a C string. An event that
// names no agent is dropped, as is every event while no function is
// registered; neither is logged.
//
// Thread safety: runs on the background task the client starts for the
// event; no lock is held while the app's function runs.
#pragma once

#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"

namespace kandro::mobile {

void wireSwarmAdapter(const EntryPtr& e, client::Client& c);
void onSwarmEventAdapter(const Entry& e, const client::SwarmEvent& ev);

}  // namespace kandro::mobile
