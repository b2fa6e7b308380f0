// Header blocks of HTTP/3 requests and responses, through nghttp3's QPACK
// encoder and decoder. Both run without a dynamic table (this side announces
// a table capacity of 0 and never uses the peer's), so no block ever waits for
// the encoder stream and neither side needs QPACK streams.
//
// Thread safety: a codec belongs to one connection; callers serialise use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nghttp3/nghttp3.h>

#include "internal/errors/result.h"

namespace kandro::transport::h3 {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class QpackEncoder {
 public:
  QpackEncoder();
  ~QpackEncoder();
  QpackEncoder(const QpackEncoder&) = delete;
  QpackEncoder& operator=(const QpackEncoder&) = delete;
  // The header block (HEADERS frame payload) of `headers` on `streamId`.
  Result<std::vector<uint8_t>> encode(int64_t streamId, const HeaderList& headers);

 private:
  nghttp3_qpack_encoder* enc_ = nullptr;
};

class QpackDecoder {
 public:
  QpackDecoder();
  ~QpackDecoder();
  QpackDecoder(const QpackDecoder&) = delete;
  QpackDecoder& operator=(const QpackDecoder&) = delete;
  // Decodes one whole header block of `streamId`.
  Result<HeaderList> decode(int64_t streamId, std::span<const uint8_t> block);
  // Bytes of the peer's encoder stream (table capacity instructions).
  Status readEncoderStream(std::span<const uint8_t> bytes);

 private:
  nghttp3_qpack_decoder* dec_ = nullptr;
};

// The first value of `name` in `headers`, or "".
std::string findHeader(const HeaderList& headers, std::string_view name);

}  // namespace kandro::transport::h3
