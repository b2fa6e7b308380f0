// Sealed media on the client: the decision whether a chat's files travel
// sealed, the sealed send (the item's key, sealed upload, media message
// carrying the key), forwards of stored items and the sent callback.
//
// The file key lives in the message body, the callback's copy of it and the
// memory of sent keys (sent_file_keys.h); it is never logged.
#include <fmt/format.h>

#include <optional>

#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/crypto_util.h"
#include "sdk/client/client.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/files/file_names.h"
#include "sdk/client/files/plain_digests.h"
#include "sdk/client/files/sealed_decision.h"
#include "sdk/client/files/sealed_forward.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

Result<bool> Client::sealsFor(const std::string& target) {
  auto keys = keys_.deviceKeys();
  SealingEnv env{
      .clock = clock_,
      .ctx = ctx_,
      .hasKeyManager = keys_.keyManager() != nullptr,
      .serverWithoutE2EE = [this] { return session_.server().seen() && !session_.server().e2ee(); },
      .peerEncryption = [this](const std::string& peer,
                               bool ask) { return keys_.peerEncryption(peer, ask); },
      .deviceReady = [keys] { return keys && keys->directory().state() == kStateReady; },
      .encryptedGroup =
          [this](const std::string& group) { return groups_.IsEncryptedGroup(group); },
      .holdsGroupKeys =
          [keys](const std::string& group) {
            return keys && keys->groupEpochs().keyring().holdsGroupKeys(group);
          },
      .groupSendsMayGo =
          [keys](const std::string& group) {
            return !keys || keys->groupSends().groupSendsMayGo(group);
          },
  };
  return decideSealing(env, target);
}

Status Client::sendSealed(const std::string& target, const std::string& path,
                          const std::string& name, frame::MessageMediaEvent media) {
  auto size = statSize(path);
  if (!size.ok()) return size.error();
  const std::string id = media.FileID;
  // Sent before under this id, the same content is sealed under the same
  // key: the peer may hold the earlier message, and drops this one as its
  // repeat. The upload checks that it seals those very bytes.
  std::optional<e2ee::Bytes> key;
  std::shared_ptr<const PlainDigests> sealsAgain;
  if (sentFileKeys_.holds(id)) {
    auto digests = plainDigests(path);
    if (digests.ok() && (key = sentFileKeys_.keyOf(id, digests->whole))) {
      *size = digests->size;
      sealsAgain = std::make_shared<const PlainDigests>(std::move(*digests));
    }
  }
  if (!key) {
    key = e2ee::Bytes{std::vector<uint8_t>(kFileKeySize)};
    if (Status s = e2ee::randomBytes({key->data(), key->size()}); !s.ok()) return s;
  }
  // A fresh key is remembered with the digest of what it sealed, read in the
  // pass that sealed it, once the whole file went through it.
  std::string sealed;
  auto expires =
      files_.sendFileSealed(target, path, id, media.Type, key->vec(), *size, sealsAgain, &sealed);
  if (!sealsAgain && !sealed.empty()) sentFileKeys_.remember(id, sealed, *key);
  if (!expires.ok()) return expires.error();
  media.Size = *size;
  media.ExpiresAt = *expires;
  media.Store.clear();
  if (media.MIME.empty()) media.MIME = determineMIMEType(path);
  SealedMedia record;
  static_cast<frame::MessageMediaEvent&>(record) = std::move(media);
  record.Key = key->String();
  record.Name = name;
  auto body = sealedMediaBody(record);
  Status sent =
      body.ok() ? messages_.sendSealedMedia(target, id, record.Type, *body).status : body.error();
  if (!sent.ok()) {
    if (auto h = hooks_.onFileCancel.get()) {
      safeGo("onFileCancel", [h, label = sanitizeFileName(baseName(path)) + "|" + id,
                              why = sent.message()] { h(label, why); });
    }
    return sent;
  }
  sealedMediaSent(target, id, *body);
  return okStatus();
}

Result<std::string> Client::ForwardMedia(const std::string& target, const MediaForward& f) {
  auto sealed = sealsFor(target);
  if (!sealed.ok()) return sealed.error();
  auto plan = planForward(f, target, *sealed, clock_.unixNanos() / 1'000'000);
  if (!plan.ok()) return plan.error();
  const std::string id = newMessageID();
  Status sent;
  if (plan->sealed) {
    sent = messages_.sendSealedMedia(target, id, f.Media.Type, plan->body).status;
  } else {
    const std::span<const uint8_t> body{reinterpret_cast<const uint8_t*>(plan->body.data()),
                                        plan->body.size()};
    sent = messages_.sendMessageOpts(target, id, "media", "", body, {}).status;
  }
  if (!sent.ok()) return sent;
  sealedMediaSent(target, id, plan->body);
  return id;
}

void Client::sealedMediaSent(const std::string& target, const std::string& id,
                             const std::string& body) {
  if (auto h = hooks_.onSealedMediaSent.get()) {
    safeGo("onSealedMediaSent", [h, target, id, body] { h(target, id, body); });
  }
}

}  // namespace kandro::client
