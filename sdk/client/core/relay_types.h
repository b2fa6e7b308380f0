// The records of the external-protocol relay and of swarm events: what the
// caller of a relay send gives, and what the two listeners receive.
//
// Thread safety: plain value types.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/frame/frame.h"
#include "pkg/mavlink/mavlink.h"

namespace kandro::client {

// One swarm frame (types 48 to 58) for the swarm listener.
struct SwarmEvent {
  frame::FrameType Type = 0;
  // The agent the event concerns; empty when the payload names none.
  std::string AgentID;
  // The frame's whole payload (a copy owned by the event).
  std::vector<uint8_t> Raw;
};

// One relayed packet for the external-protocol listener.
struct ExternalProtocolEvent {
  std::string ProtocolID;
  std::string SwarmID;
  std::string AgentID;  // the sending agent
  // The frame's Ext byte unchanged (senders of this client put 1 there when
  // the packet, or any packet of its batch, is MAVLink version 2).
  uint8_t Ext = 0;
  // One packet, copied out of the frame; empty for an empty packet.
  std::vector<uint8_t> Raw;
};

// What every relay send is given.
struct ExternalProtocolOptions {
  std::string ProtocolID;
  std::string SwarmID;
  std::string AgentID;
  // Priority of a packet by its message id; DefaultPriority for the rest.
  std::map<uint32_t, mavlink::Priority> PriorityTable;
  mavlink::Priority DefaultPriority = 0;
  uint32_t StreamID = 0;

  mavlink::Priority priorityOf(uint32_t messageID) const {
    auto it = PriorityTable.find(messageID);
    return it == PriorityTable.end() ? DefaultPriority : it->second;
  }
};

}  // namespace kandro::client
