// Sealing and opening one message with a sender key.
//
// The order matters for state: Seal checks everything that can fail before it
// advances the key, and Open checks the signature before it derives a key and
// commits the receiver's position only after the plaintext authenticated and
// unpadded, so a failed open leaves no trace.
#include <algorithm>

#include "pkg/e2ee/aead.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/open_guard.h"
#include "pkg/e2ee/sender_key.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee {

namespace {

// The additional data of the message being sealed or opened, built in a
// buffer kept per thread so that steady use allocates nothing for it. Neither
// path calls the other while it holds the buffer.
std::vector<uint8_t>& aadBuffer() {
  thread_local std::vector<uint8_t> buffer;
  return buffer;
}

}  // namespace

Result<SealedMessage> SenderKey::Seal(const Bytes& device, const Context& context,
                                      std::span<const uint8_t> head, std::span<const uint8_t> body,
                                      const SigningKey* signingKey) {
  auto padded = pad(head, body);
  if (!padded.ok()) return padded.error();
  Envelope envelope{1, device, KeyID, Next.Iter, signingKey != nullptr};
  std::vector<uint8_t>& aad = aadBuffer();
  if (Status st = envelope.aadInto(context, aad); !st.ok()) return st;

  PositionKeys step;
  advanceInto(step);
  // pad leaves room for the tag and a signature: sealing does not move it.
  std::vector<uint8_t> sealed = std::move(padded).value();
  const size_t length = sealed.size();
  sealed.resize(length + AEAD::kTagSize);
  if (Status st = cipher.seal(step.key, step.nonce, std::span<const uint8_t>(sealed).first(length),
                              sealed, aad);
      !st.ok()) {
    return st;
  }

  if (signingKey != nullptr) {
    std::vector<uint8_t> signedBytes;
    signedBytes.reserve(aad.size() + sealed.size());
    signedBytes.insert(signedBytes.end(), aad.begin(), aad.end());
    signedBytes.insert(signedBytes.end(), sealed.begin(), sealed.end());
    auto sig = signingKey->sign(signedBytes);
    if (!sig.ok()) return sig.error();
    sealed.insert(sealed.end(), sig->begin(), sig->end());
  }
  return SealedMessage{std::move(envelope), std::move(sealed)};
}

Result<OpenedMessage> SenderKey::Open(const Envelope& envelope, const Context& context,
                                      std::span<const uint8_t> sealed,
                                      std::span<const uint8_t> signerPublicKey,
                                      bool signedExpected) {
  return openGuarded([&]() -> Result<OpenedMessage> {
    if (envelope.V != 1) return ErrUnknownVersion;
    std::vector<uint8_t>& aad = aadBuffer();
    if (Status st = envelope.aadInto(context, aad); !st.ok()) return st;
    if (envelope.Signed != signedExpected) return ErrBadSignature;

    std::span<const uint8_t> ciphertext = sealed;
    if (envelope.Signed) {
      if (sealed.size() < kSignatureSize) return ErrBadSignature;
      ciphertext = sealed.first(sealed.size() - kSignatureSize);
      std::vector<uint8_t> signedBytes;
      signedBytes.reserve(aad.size() + ciphertext.size());
      signedBytes.insert(signedBytes.end(), aad.begin(), aad.end());
      signedBytes.insert(signedBytes.end(), ciphertext.begin(), ciphertext.end());
      if (!verify(signerPublicKey, signedBytes, sealed.last(kSignatureSize)))
        return ErrBadSignature;
    }

    PositionKeys position;
    if (envelope.Iter == Next.Iter && envelope.Iter >= First.Iter) {
      // The message after the newest opened, the usual case: its keys may
      // already be derived.
      keysAtNext(position);
    } else {
      auto found =
          lookup(envelope.Iter, envelope.Signed ? kMaxSkipSigned : kMaxSkipUnsigned, position);
      if (!found.ok()) return found.error();
    }
    if (ciphertext.size() < AEAD::kTagSize) return ErrCannotDecrypt;
    std::vector<uint8_t> plain(ciphertext.size() - AEAD::kTagSize);
    if (!cipher.open(position.key, position.nonce, ciphertext, plain, aad).ok()) {
      return ErrCannotDecrypt;
    }
    auto opened = unpad(std::move(plain));
    if (!opened.ok()) return opened.error();
    commitAt(envelope.Iter, position.next);
    return std::move(opened).value();
  });
}

}  // namespace kandro::e2ee
