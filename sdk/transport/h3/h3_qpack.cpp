#include "sdk/transport/h3/h3_qpack.h"

#include <memory>

namespace kandro::transport::h3 {

namespace {

struct BufFree {
  nghttp3_buf* b;
  ~BufFree() { nghttp3_buf_free(b, nghttp3_mem_default()); }
};

struct ContextFree {
  void operator()(nghttp3_qpack_stream_context* c) const { nghttp3_qpack_stream_context_del(c); }
};

std::string rcString(nghttp3_rcbuf* b) {
  nghttp3_vec v = nghttp3_rcbuf_get_buf(b);
  return std::string(reinterpret_cast<const char*>(v.base), v.len);
}

}  // namespace

QpackEncoder::QpackEncoder() { (void)nghttp3_qpack_encoder_new(&enc_, 0, nghttp3_mem_default()); }

QpackEncoder::~QpackEncoder() {
  if (enc_ != nullptr) nghttp3_qpack_encoder_del(enc_);
}

Result<std::vector<uint8_t>> QpackEncoder::encode(int64_t streamId, const HeaderList& headers) {
  if (enc_ == nullptr) return errors::make("h3: qpack encoder unavailable");
  std::vector<nghttp3_nv> nva;
  nva.reserve(headers.size());
  for (const auto& [name, value] : headers) {
    nva.push_back(nghttp3_nv{const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(name.data())),
                             const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(value.data())),
                             name.size(), value.size(), NGHTTP3_NV_FLAG_NONE});
  }
  nghttp3_buf pbuf, rbuf, ebuf;
  nghttp3_buf_init(&pbuf);
  nghttp3_buf_init(&rbuf);
  nghttp3_buf_init(&ebuf);
  BufFree fp{&pbuf}, fr{&rbuf}, fe{&ebuf};
  int rv =
      nghttp3_qpack_encoder_encode(enc_, &pbuf, &rbuf, &ebuf, streamId, nva.data(), nva.size());
  if (rv != 0) return errors::format("h3: qpack encode: {}", nghttp3_strerror(rv));
  std::vector<uint8_t> out(pbuf.pos, pbuf.last);
  out.insert(out.end(), rbuf.pos, rbuf.last);
  return out;
}

QpackDecoder::QpackDecoder() {
  (void)nghttp3_qpack_decoder_new(&dec_, 0, 0, nghttp3_mem_default());
}

QpackDecoder::~QpackDecoder() {
  if (dec_ != nullptr) nghttp3_qpack_decoder_del(dec_);
}

Result<HeaderList> QpackDecoder::decode(int64_t streamId, std::span<const uint8_t> block) {
  if (dec_ == nullptr) return errors::make("h3: qpack decoder unavailable");
  nghttp3_qpack_stream_context* raw = nullptr;
  if (nghttp3_qpack_stream_context_new(&raw, streamId, nghttp3_mem_default()) != 0) {
    return errors::make("h3: qpack: out of memory");
  }
  std::unique_ptr<nghttp3_qpack_stream_context, ContextFree> sctx(raw);
  HeaderList out;
  const uint8_t* p = block.data();
  size_t left = block.size();
  for (;;) {
    nghttp3_qpack_nv nv{};
    uint8_t flags = 0;
    nghttp3_ssize n = nghttp3_qpack_decoder_read_request(dec_, sctx.get(), &nv, &flags, p, left, 1);
    if (n < 0) {
      return errors::format("h3: qpack decode: {}", nghttp3_strerror(static_cast<int>(n)));
    }
    p += n;
    left -= static_cast<size_t>(n);
    if (flags & NGHTTP3_QPACK_DECODE_FLAG_EMIT) {
      out.emplace_back(rcString(nv.name), rcString(nv.value));
      nghttp3_rcbuf_decref(nv.name);
      nghttp3_rcbuf_decref(nv.value);
    }
    if (flags & NGHTTP3_QPACK_DECODE_FLAG_FINAL) return out;
    if (flags & NGHTTP3_QPACK_DECODE_FLAG_BLOCKED) {
      return errors::make("h3: qpack block refers to the dynamic table");
    }
    if (n == 0 && !(flags & NGHTTP3_QPACK_DECODE_FLAG_EMIT)) {
      return errors::make("h3: truncated header block");
    }
  }
}

Status QpackDecoder::readEncoderStream(std::span<const uint8_t> bytes) {
  if (dec_ == nullptr || bytes.empty()) return okStatus();
  nghttp3_ssize n = nghttp3_qpack_decoder_read_encoder(dec_, bytes.data(), bytes.size());
  if (n < 0)
    return errors::format("h3: qpack encoder stream: {}", nghttp3_strerror(static_cast<int>(n)));
  return okStatus();
}

std::string findHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (n == name) return v;
  }
  return {};
}

}  // namespace kandro::transport::h3
