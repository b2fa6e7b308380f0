#include "app/client/callback_payloads.h"

#include "app/client/callback_json.h"
#include "app/client/group_records.h"
#include "app/store/text_entity_json.h"

namespace kandro::app {

using kandro::json::omitEmpty;
using kandro::json::required;
using nlohmann::json;

constexpr auto jsonFields(const MessageEventPayload::Edit*) {
  using R = MessageEventPayload::Edit;
  return std::tuple{required("message_id", &R::messageId), required("text", &R::text),
                    omitEmpty("entities", &R::entities), omitEmpty("role", &R::role),
                    omitEmpty("media", &R::media)};
}

constexpr auto jsonFields(const MessageEventPayload::Vote*) {
  using R = MessageEventPayload::Vote;
  return std::tuple{required("message_id", &R::messageId), omitEmpty("options", &R::options),
                    omitEmpty("open", &R::open)};
}

constexpr auto jsonFields(const MessageEventPayload::Reaction*) {
  using R = MessageEventPayload::Reaction;
  return std::tuple{required("message_id", &R::messageId), required("emoji", &R::emoji),
                    omitEmpty("remove", &R::remove)};
}

constexpr auto jsonFields(const MessageEventPayload::Receipt*) {
  using R = MessageEventPayload::Receipt;
  return std::tuple{required("message_id", &R::messageId), required("status", &R::status)};
}

constexpr auto jsonFields(const MessageEventPayload::Delete*) {
  using R = MessageEventPayload::Delete;
  return std::tuple{required("message_id", &R::messageId), omitEmpty("role", &R::role)};
}

constexpr auto jsonFields(const MessageEventPayload::File*) {
  using R = MessageEventPayload::File;
  return std::tuple{required("file_id", &R::fileId), omitEmpty("filename", &R::filename),
                    omitEmpty("size", &R::size)};
}

constexpr auto jsonFields(const MessageEventPayload::Body*) {
  using R = MessageEventPayload::Body;
  return std::tuple{omitEmpty("edit", &R::edit),         omitEmpty("vote", &R::vote),
                    omitEmpty("reaction", &R::reaction), omitEmpty("receipt", &R::receipt),
                    omitEmpty("media", &R::media),       omitEmpty("delete", &R::deleteEvent),
                    omitEmpty("file", &R::file),         omitEmpty("hidden", &R::hidden),
                    omitEmpty("shown", &R::shown)};
}

constexpr auto jsonFields(const MessageEventPayload*) {
  using R = MessageEventPayload;
  return std::tuple{required("sender", &R::sender),
                    required("target", &R::target),
                    required("message_id", &R::messageId),
                    required("ts", &R::ts),
                    required("kind", &R::kind),
                    required("body", &R::body),
                    omitEmpty("security", &R::security)};
}

constexpr auto jsonFields(const MessageDeletedPayload*) {
  using R = MessageDeletedPayload;
  return std::tuple{required("command_id", &R::commandId),
                    required("sequence", &R::sequence),
                    required("ts", &R::ts),
                    required("actor", &R::actor),
                    required("message_id", &R::messageId),
                    required("peer_id", &R::peerId),
                    required("scope", &R::scope)};
}

constexpr auto jsonFields(const ChatClearedPayload*) {
  using R = ChatClearedPayload;
  return std::tuple{required("command_id", &R::commandId),
                    required("sequence", &R::sequence),
                    required("ts", &R::ts),
                    required("actor", &R::actor),
                    required("peer_id", &R::peerId),
                    required("scope", &R::scope)};
}

constexpr auto jsonFields(const PasswordChangedPayload*) {
  using R = PasswordChangedPayload;
  return std::tuple{omitEmpty("access_token", &R::accessToken),
                    omitEmpty("refresh_token", &R::refreshToken),
                    omitEmpty("expires_in", &R::expiresIn), omitEmpty("error", &R::error)};
}

constexpr auto jsonFields(const UserSearchResultPayload*) {
  using R = UserSearchResultPayload;
  return std::tuple{omitEmpty("matches", &R::matches), omitEmpty("channels", &R::channels)};
}

constexpr auto jsonFields(const Payload*) {
  using R = Payload;
  return std::tuple{required("sender", &R::sender),
                    required("target", &R::target),
                    required("message_id", &R::messageId),
                    required("ts", &R::ts),
                    required("body", &R::body),
                    omitEmpty("entities", &R::entities),
                    omitEmpty("security", &R::security)};
}

std::optional<PeerActivity> peerActivityFromTypingState(int32_t state) {
  switch (state) {
    case 0:
      return std::nullopt;
    case 2:
      return PeerActivity::recordingAudio;
    case 3:
      return PeerActivity::recordingVideo;
    default:
      return PeerActivity::typing;
  }
}

Result<Payload> decodePayload(std::string_view text) { return readCallbackDocument<Payload>(text); }

Result<MessageEventPayload> decodeMessageEventPayload(std::string_view text) {
  return readCallbackDocument<MessageEventPayload>(text);
}

Result<MessageEventPayload::Body> decodeMessageEventBody(std::string_view text) {
  return readCallbackDocument<MessageEventPayload::Body>(text);
}

Result<MessageDeletedPayload> decodeMessageDeletedPayload(std::string_view text) {
  return readCallbackDocument<MessageDeletedPayload>(text);
}

Result<ChatClearedPayload> decodeChatClearedPayload(std::string_view text) {
  return readCallbackDocument<ChatClearedPayload>(text);
}

Result<PasswordChangedPayload> decodePasswordChangedPayload(std::string_view text) {
  return readCallbackDocument<PasswordChangedPayload>(text);
}

Result<UserSearchResultPayload> decodeUserSearchResultPayload(std::string_view text) {
  return readCallbackDocument<UserSearchResultPayload>(text);
}

}  // namespace kandro::app
