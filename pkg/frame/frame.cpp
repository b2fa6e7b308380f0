#include "pkg/frame/frame.h"

#include <algorithm>
#include <utility>

namespace kandro::frame {

PayloadBytes PayloadBytes::view(std::span<const uint8_t> bytes) {
  PayloadBytes p;
  p.kind_ = Kind::View;
  p.view_ = bytes;
  return p;
}

PayloadBytes PayloadBytes::own(std::vector<uint8_t> bytes) {
  PayloadBytes p;
  p.kind_ = Kind::Owned;
  p.owned_ = std::move(bytes);
  return p;
}

PayloadBytes PayloadBytes::copyOf(std::span<const uint8_t> bytes) {
  return own(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

PayloadBytes PayloadBytes::copyOf(std::string_view text) {
  return own(std::vector<uint8_t>(text.begin(), text.end()));
}

PayloadBytes PayloadBytes::shared(std::shared_ptr<const std::vector<uint8_t>> buffer, size_t size) {
  PayloadBytes p;
  p.kind_ = Kind::Shared;
  p.view_ = std::span<const uint8_t>(buffer->data(), std::min(size, buffer->size()));
  p.shared_ = std::move(buffer);
  return p;
}

void PayloadBytes::reset() {
  kind_ = Kind::None;
  view_ = {};
  shared_.reset();
  // Release the memory too: a cleared record must not pin a large payload.
  std::vector<uint8_t>().swap(owned_);
}

}  // namespace kandro::frame
