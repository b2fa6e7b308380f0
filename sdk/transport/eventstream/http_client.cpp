#include "sdk/transport/eventstream/http_client.h"

#include <algorithm>
#include <array>

namespace kandro::transport {

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (h.name == name) return h.value;
  }
  return {};
}

Result<std::vector<uint8_t>> readBody(HttpBody& body, size_t limit,
                                      const concurrency::Context& ctx) {
  std::vector<uint8_t> out;
  std::array<uint8_t, 16384> chunk;
  if (limit == 0) return out;
  for (;;) {
    auto n = body.read(chunk, ctx);
    if (!n.ok()) return n.error();
    if (*n == 0) return out;
    size_t keep = std::min(*n, limit - out.size());
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(keep));
    if (out.size() == limit) return out;
  }
}

}  // namespace kandro::transport
