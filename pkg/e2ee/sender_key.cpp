#include "pkg/e2ee/sender_key.h"

#include <nlohmann/json.hpp>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/labels.h"

namespace kandro::e2ee {

namespace {

constexpr uint8_t kMessageKeyByte = 0x01;
constexpr uint8_t kChainStepByte = 0x02;

Bytes step(std::span<const uint8_t> key) {
  auto next = hmacOf(key, kChainStepByte);
  Bytes out(std::vector<uint8_t>(next.begin(), next.end()));
  wipe(next);
  return out;
}

// Steps `key` forward `count` times, in a fixed buffer so that long skips do
// not allocate per step.
Bytes stepN(const Bytes& key, uint64_t count) {
  if (count == 0) return key;
  std::array<uint8_t, 32> k = hmacOf(key, kChainStepByte);
  for (uint64_t i = 1; i < count; ++i) k = hmacOf(k, kChainStepByte);
  Bytes out(std::vector<uint8_t>(k.begin(), k.end()));
  wipe(k);
  return out;
}

// A JSON number that fits 32 unsigned bits; anything else fails the record
// rather than wrapping around.
uint32_t readU32(const nlohmann::json& j) {
  if (!j.is_number_unsigned() || j.get<uint64_t>() > UINT32_MAX) {
    throw nlohmann::json::other_error::create(501, ErrMalformed.message(), &j);
  }
  return j.get<uint32_t>();
}

}  // namespace

std::array<uint8_t, 32> hmacOf(std::span<const uint8_t> key, uint8_t b) {
  const uint8_t msg[1] = {b};
  return hmacSha256(key, {msg});
}

MessageKey ChainKey::messageKey() const {
  auto m = hmacOf(Key, kMessageKeyByte);
  SecretBytes out = hkdfSha256(m, {}, asBytes(labels::kMessageKey), 44);
  wipe(m);
  MessageKey mk{SecretBytes(out.span().first(32)), {}};
  std::copy(out.span().begin() + 32, out.span().end(), mk.nonce.begin());
  return mk;
}

ChainKey ChainAt(const ChainKey& chain, uint32_t target) {
  if (target <= chain.Iter) return chain;
  return ChainKey{stepN(chain.Key, target - chain.Iter), target};
}

SenderKey::Advanced SenderKey::advance() {
  const uint32_t i = Next.Iter;
  MessageKey mk = Next.messageKey();
  Next = ChainKey{step(Next.Key), i + 1};
  return Advanced{i, std::move(mk)};
}

Result<KeyAtResult> SenderKey::keyAt(uint32_t iteration, uint32_t maxSkip) {
  if (iteration < First.Iter) return ErrTooOld;
  const ChainKey* start = &First;
  if (iteration >= Next.Iter) {
    if (iteration - Next.Iter > maxSkip) return ErrTooFarAhead;
    start = &Next;
  }
  ChainKey at{stepN(start->Key, iteration - start->Iter), iteration};
  MessageKey mk = at.messageKey();
  return KeyAtResult{std::move(mk), SenderKeyCommit(this, iteration, std::move(at.Key))};
}

void SenderKeyCommit::operator()() const {
  if (key_->Next.Iter <= iteration_) key_->Next = ChainKey{step(chainKey_), iteration_ + 1};
}

Result<SenderKey> NewSenderKey() {
  SecretBytes chain(kChainKeySize);
  if (Status st = randomBytes(chain.span()); !st.ok()) return st;
  std::vector<uint8_t> id(kKeyIdSize);
  if (Status st = randomBytes(id); !st.ok()) return st;
  SenderKey key;
  key.KeyID = Bytes(std::move(id));
  key.First = ChainKey{Bytes(chain.span()), 0};
  key.Next = key.First;
  return key;
}

void to_json(nlohmann::json& j, const ChainKey& c) { j = {{"key", c.Key}, {"i", c.Iter}}; }

void from_json(const nlohmann::json& j, ChainKey& c) {
  j.at("key").get_to(c.Key);
  c.Iter = readU32(j.at("i"));
}

void to_json(nlohmann::json& j, const SenderKey& k) {
  j = {{"k", k.KeyID}, {"first", k.First}, {"next", k.Next}};
}

void from_json(const nlohmann::json& j, SenderKey& k) {
  j.at("k").get_to(k.KeyID);
  j.at("first").get_to(k.First);
  j.at("next").get_to(k.Next);
}

}  // namespace kandro::e2ee
