#include "sdk/client/core/frame_routes.h"

#include <stdexcept>

#include <fmt/format.h>

namespace kandro::client {

size_t FrameRoutes::addRoute(std::string_view owner, Handler handler) {
  routes_.push_back(Route{std::string(owner), std::move(handler)});
  return routes_.size() - 1;
}

void FrameRoutes::claim(frame::FrameType type, size_t route) {
  if (type >= byType_.size()) byType_.resize(size_t{type} + 1, 0);
  if (uint16_t held = byType_[type]; held != 0) {
    throw std::logic_error(fmt::format("frame type {} is owned by {} already, not by {}", type,
                                       routes_[held - 1].owner, routes_[route].owner));
  }
  byType_[type] = static_cast<uint16_t>(route + 1);
}

void FrameRoutes::own(std::string_view owner, std::initializer_list<frame::FrameType> types,
                      Handler handler) {
  const size_t route = addRoute(owner, std::move(handler));
  for (frame::FrameType t : types) claim(t, route);
}

void FrameRoutes::ownRange(std::string_view owner, frame::FrameType first, frame::FrameType last,
                           Handler handler) {
  const size_t route = addRoute(owner, std::move(handler));
  for (uint32_t t = first; t <= last; ++t) claim(static_cast<frame::FrameType>(t), route);
}

bool FrameRoutes::route(const frame::Frame& f) const {
  if (f.Type >= byType_.size() || byType_[f.Type] == 0) return false;
  routes_[byType_[f.Type] - 1].handler(f);
  return true;
}

std::string_view FrameRoutes::ownerOf(frame::FrameType type) const {
  if (type >= byType_.size() || byType_[type] == 0) return {};
  return routes_[byType_[type] - 1].owner;
}

}  // namespace kandro::client
