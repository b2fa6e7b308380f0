#include "pkg/e2ee/sender_key.h"

#include <cstring>

#include <openssl/crypto.h>
#include <nlohmann/json.hpp>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_fields.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/record_fields.h"

namespace kandro::e2ee {

namespace {

constexpr uint8_t kMessageKeyByte = 0x01;
constexpr uint8_t kChainStepByte = 0x02;

// `key` stepped forward `count` >= 1 times into `out`, in a fixed buffer so
// that long skips do not allocate per step.
void stepInto(std::span<const uint8_t> key, uint64_t count, std::array<uint8_t, 32>& out) {
  out = hmacOf(key, kChainStepByte);
  for (uint64_t i = 1; i < count; ++i) out = hmacOf(out, kChainStepByte);
}

Bytes stepN(const Bytes& key, uint64_t count) {
  if (count == 0) return key;
  std::array<uint8_t, 32> k{};
  stepInto(key, count, k);
  Bytes out(std::vector<uint8_t>(k.begin(), k.end()));
  wipe(k);
  return out;
}

// The message key and nonce of the position whose chain key is `key` and,
// with `withNext`, the following chain key into out.next. Both come from one
// keyed HMAC state, so the key's pad blocks are hashed once, and the two MACs
// run side by side.
void derive(std::span<const uint8_t> key, PositionKeys& out, bool withNext) {
  const HmacSha256Key chain(key);
  const uint8_t messageByte[1] = {kMessageKeyByte};
  const uint8_t stepByte[1] = {kChainStepByte};
  Sha256Digest m;
  if (withNext) {
    chain.macPair(messageByte, stepByte, m, out.next);
  } else {
    m = chain.mac({messageByte});
  }
  std::array<uint8_t, 44> okm;
  hkdfSha256(m, {}, asBytes(labels::kMessageKey), okm);
  std::copy_n(okm.begin(), 32, out.key.begin());
  std::copy_n(okm.begin() + 32, 12, out.nonce.begin());
  wipeValue(m);
  wipeValue(okm);
}

// The keys of the position whose chain key is `key` into `first`, and of
// the position after it into `second` (both with their next chain key): the
// second chain's MACs need the first's next key, but the two HKDFs run side
// by side, which is where most of a position's hashing goes.
void derivePair(std::span<const uint8_t> key, PositionKeys& first, PositionKeys& second) {
  const uint8_t messageByte[1] = {kMessageKeyByte};
  const uint8_t stepByte[1] = {kChainStepByte};
  Sha256Digest m[2];
  HmacSha256Key(key).macPair(messageByte, stepByte, m[0], first.next);
  HmacSha256Key(first.next).macPair(messageByte, stepByte, m[1], second.next);
  std::array<uint8_t, 44> okm[2];
  hkdfSha256Pair(m[0], m[1], asBytes(labels::kMessageKey), okm[0], okm[1]);
  PositionKeys* out[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    std::copy_n(okm[i].begin(), 32, out[i]->key.begin());
    std::copy_n(okm[i].begin() + 32, 12, out[i]->nonce.begin());
  }
  wipeValue(m);
  wipeValue(okm);
}

// Sets a chain position, overwriting the old key's bytes where it has the
// same size rather than allocating a new buffer.
void setChain(ChainKey& c, std::span<const uint8_t> key, uint32_t iter) {
  if (c.Key.size() == key.size()) {
    std::copy(key.begin(), key.end(), c.Key.data());
  } else {
    c.Key = Bytes(key);
  }
  c.Iter = iter;
}

// Whether two 32-byte chain keys are equal, in constant time: four word
// compares folded into one test rather than a byte loop through a library
// call, as this runs for every message sealed or opened.
bool sameChainKey(std::span<const uint8_t> a, const std::array<uint8_t, 32>& b) {
  uint64_t diff = 0;
  for (size_t i = 0; i < 32; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    diff |= x ^ y;
  }
  return diff == 0;
}

}  // namespace

std::array<uint8_t, 32> hmacOf(std::span<const uint8_t> key, uint8_t b) {
  const uint8_t msg[1] = {b};
  return hmacSha256(key, {msg});
}

PositionKeys::~PositionKeys() {
  wipeValue(key);
  wipeValue(nonce);
  wipeValue(chain);
  wipeValue(next);
}

KeysAhead& KeysAhead::operator=(const KeysAhead& o) {
  if (this != &o) clear();
  return *this;
}

KeysAhead::~KeysAhead() { clear(); }

void KeysAhead::clear() {
  held_ = false;
  wipeValue(chain_);
  wipeValue(key_);
  wipeValue(nonce_);
  wipeValue(next_);
}

bool KeysAhead::take(uint32_t iter, std::span<const uint8_t> chain, PositionKeys& out) {
  if (!held_ || iter != iter_ || chain.size() != chain_.size() || !sameChainKey(chain, chain_)) {
    return false;
  }
  out.key = key_;
  out.nonce = nonce_;
  out.next = next_;
  clear();
  return true;
}

void KeysAhead::keep(uint32_t iter, std::span<const uint8_t> chain, const PositionKeys& keys) {
  if (chain.size() != chain_.size()) return;
  std::copy(chain.begin(), chain.end(), chain_.begin());
  key_ = keys.key;
  nonce_ = keys.nonce;
  next_ = keys.next;
  iter_ = iter;
  held_ = true;
}

MessageKey ChainKey::messageKey() const {
  PositionKeys p;
  derive(Key, p, false);
  return MessageKey{SecretBytes(p.key), p.nonce};
}

ChainKey ChainAt(const ChainKey& chain, uint32_t target) {
  if (target <= chain.Iter) return chain;
  return ChainKey{stepN(chain.Key, target - chain.Iter), target};
}

SenderKey::Advanced SenderKey::advance() {
  PositionKeys p;
  const uint32_t i = advanceInto(p);
  return Advanced{i, MessageKey{SecretBytes(p.key), p.nonce}};
}

uint32_t SenderKey::advanceInto(PositionKeys& out) {
  const uint32_t i = Next.Iter;
  keysAtNext(out);
  setChain(Next, out.next, i + 1);
  return i;
}

void SenderKey::keysAtNext(PositionKeys& out) {
  if (ahead.take(Next.Iter, Next.Key, out)) return;
  PositionKeys following;
  derivePair(Next.Key, out, following);
  ahead.keep(Next.Iter + 1, out.next, following);
}

Result<std::span<const uint8_t>> SenderKey::lookup(uint32_t iteration, uint32_t maxSkip,
                                                   PositionKeys& out) const {
  if (iteration < First.Iter) return ErrTooOld;
  const ChainKey* start = &First;
  if (iteration >= Next.Iter) {
    if (iteration - Next.Iter > maxSkip) return ErrTooFarAhead;
    start = &Next;
  } else if (iteration - First.Iter > maxSkip) {
    // Behind Next the chain is stepped again from First; the same skip limit
    // bounds that walk, so an iteration the sender picks cannot cost more.
    return ErrTooFarAhead;
  }
  std::span<const uint8_t> at = start->Key;
  if (iteration > start->Iter) {
    stepInto(start->Key, iteration - start->Iter, out.chain);
    at = out.chain;
  }
  derive(at, out, true);
  return at;
}

Result<KeyAtResult> SenderKey::keyAt(uint32_t iteration, uint32_t maxSkip) {
  PositionKeys p;
  auto at = lookup(iteration, maxSkip, p);
  if (!at.ok()) return at.error();
  return KeyAtResult{MessageKey{SecretBytes(p.key), p.nonce},
                     SenderKeyCommit(this, iteration, Bytes(*at))};
}

void SenderKey::commitAt(uint32_t iteration, std::span<const uint8_t> nextChainKey) {
  if (Next.Iter <= iteration) setChain(Next, nextChainKey, iteration + 1);
}

void SenderKeyCommit::operator()() const {
  std::array<uint8_t, 32> next = hmacOf(chainKey_, kChainStepByte);
  key_->commitAt(iteration_, next);
  wipe(next);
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

void to_json(nlohmann::ordered_json& j, const ChainKey& c) { j = {{"key", c.Key}, {"i", c.Iter}}; }

void from_json(const nlohmann::json& j, ChainKey& c) { jsonfield::readRecord(j, c); }

void to_json(nlohmann::ordered_json& j, const SenderKey& k) {
  j = {{"k", k.KeyID}, {"first", k.First}, {"next", k.Next}};
}

void from_json(const nlohmann::json& j, SenderKey& k) { jsonfield::readRecord(j, k); }

}  // namespace kandro::e2ee
