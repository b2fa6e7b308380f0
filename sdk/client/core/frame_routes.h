// FrameRoutes: which part of the client owns each incoming frame type. Every
// part registers the types it owns, each with the handler that takes them,
// once while the client is made; the dispatch then hands each frame to its
// owner. A type without an owner goes nowhere here (the message listeners
// still see it).
//
// Thread safety: own and ownRange only while the client is made, before any
// frame arrives; route and ownerOf afterwards, from any thread (the table is
// only read then). Handlers run on the caller's task.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/frame/frame.h"

namespace kandro::client {

class FrameRoutes {
 public:
  using Handler = std::function<void(const frame::Frame&)>;

  // Gives `types` to `owner`. A type that has an owner already is a wiring
  // fault: std::logic_error naming the type and both owners.
  void own(std::string_view owner, std::initializer_list<frame::FrameType> types, Handler handler);
  // The same for every type from `first` to `last`, both included.
  void ownRange(std::string_view owner, frame::FrameType first, frame::FrameType last,
                Handler handler);

  // Hands `f` to the handler of its type's owner; false when it has none.
  bool route(const frame::Frame& f) const;
  // The owner of `type`; empty when it has none.
  std::string_view ownerOf(frame::FrameType type) const;

 private:
  struct Route {
    std::string owner;
    Handler handler;
  };
  size_t addRoute(std::string_view owner, Handler handler);
  void claim(frame::FrameType type, size_t route);

  std::vector<Route> routes_;
  // Per type, 1 + the index of its route in routes_; 0 for none. Sized to
  // the highest owned type.
  std::vector<uint16_t> byType_;
};

}  // namespace kandro::client
