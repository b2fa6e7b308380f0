// Account-level records of the main connection: contacts, block list and
// presence privacy (frame type 41), push registration (37 to 39), the key
// directory (42), moderation (128) and content reports.
//
// Thread safety: plain value types.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/errors/error.h"
#include "pkg/frame/json_record.h"

namespace kandro::frame {

struct SyncCursor {
  uint64_t Seq = 0;
  int64_t StreamCreated = 0;

  static constexpr std::string_view kJsonName = "SyncCursor";
  static constexpr auto jsonFields() {
    using R = SyncCursor;
    return std::tuple{always("seq", &R::Seq), always("stream_created", &R::StreamCreated)};
  }
  bool operator==(const SyncCursor&) const = default;
};

// A contact; a deletion is an upsert of a record with Deleted set.
struct ContactRecord {
  std::string KandroID{};
  std::string GivenName{};
  std::string FamilyName{};
  std::string MiddleName{};
  std::string Organization{};
  std::string JobTitle{};
  std::vector<std::string> Phones{};
  std::vector<std::string> Emails{};
  std::string Notes{};
  int64_t UpdatedAt = 0;
  bool Deleted = false;
  bool Blocked = false;
  uint64_t Rev = 0;

  static constexpr std::string_view kJsonName = "ContactRecord";
  static constexpr auto jsonFields() {
    using R = ContactRecord;
    return std::tuple{always("kandro_id", &R::KandroID),
                      omitEmpty("given_name", &R::GivenName),
                      omitEmpty("family_name", &R::FamilyName),
                      omitEmpty("middle_name", &R::MiddleName),
                      omitEmpty("organization", &R::Organization),
                      omitEmpty("job_title", &R::JobTitle),
                      omitEmpty("phones", &R::Phones),
                      omitEmpty("emails", &R::Emails),
                      omitEmpty("notes", &R::Notes),
                      always("updated_at", &R::UpdatedAt),
                      omitEmpty("deleted", &R::Deleted),
                      omitEmpty("blocked", &R::Blocked),
                      omitEmpty("rev", &R::Rev)};
  }
  bool operator==(const ContactRecord&) const = default;
};

struct ContactRejection {
  int64_t Index = 0;
  std::string KandroID{};
  std::string Error{};

  static constexpr std::string_view kJsonName = "ContactRejection";
  static constexpr auto jsonFields() {
    using R = ContactRejection;
    return std::tuple{always("index", &R::Index), omitEmpty("kandro_id", &R::KandroID),
                      always("error", &R::Error)};
  }
  bool operator==(const ContactRejection&) const = default;
};

struct ContactBlock {
  std::string KandroID{};
  bool Blocked = false;

  static constexpr std::string_view kJsonName = "ContactBlock";
  static constexpr auto jsonFields() {
    using R = ContactBlock;
    return std::tuple{always("kandro_id", &R::KandroID), always("blocked", &R::Blocked)};
  }
  bool operator==(const ContactBlock&) const = default;
};

struct ContactsPrivacy {
  bool HideActivity = false;

  static constexpr std::string_view kJsonName = "ContactsPrivacy";
  static constexpr auto jsonFields() {
    return std::tuple{always("hide_activity", &ContactsPrivacy::HideActivity)};
  }
  bool operator==(const ContactsPrivacy&) const = default;
};

// Privacy: absent to read the setting, present to set it.
struct ContactsRequest {
  std::string Op{};
  std::string ReqID{};
  std::vector<ContactRecord> Contacts{};
  std::optional<SyncCursor> Cursor{};
  std::optional<ContactBlock> Block{};
  std::optional<ContactsPrivacy> Privacy{};

  static constexpr std::string_view kJsonName = "ContactsRequest";
  static constexpr auto jsonFields() {
    using R = ContactsRequest;
    return std::tuple{always("op", &R::Op),
                      omitEmpty("req_id", &R::ReqID),
                      omitEmpty("contacts", &R::Contacts),
                      omitEmpty("cursor", &R::Cursor),
                      omitEmpty("block", &R::Block),
                      omitEmpty("privacy", &R::Privacy)};
  }
  bool operator==(const ContactsRequest&) const = default;
};

struct ContactsResponse {
  std::string Op{};
  std::string ReqID{};
  std::vector<ContactRecord> Contacts{};
  std::optional<SyncCursor> Cursor{};
  bool More = false;
  std::vector<ContactRejection> Rejected{};
  std::optional<ContactsPrivacy> Privacy{};
  std::string Error{};

  static constexpr std::string_view kJsonName = "ContactsResponse";
  static constexpr auto jsonFields() {
    using R = ContactsResponse;
    return std::tuple{always("op", &R::Op),
                      omitEmpty("req_id", &R::ReqID),
                      omitEmpty("contacts", &R::Contacts),
                      omitEmpty("cursor", &R::Cursor),
                      omitEmpty("more", &R::More),
                      omitEmpty("rejected", &R::Rejected),
                      omitEmpty("privacy", &R::Privacy),
                      omitEmpty("error", &R::Error)};
  }
  bool operator==(const ContactsResponse&) const = default;
};

struct PushPrefs {
  bool Messages = false;
  bool Files = false;
  bool Calls = false;

  static constexpr std::string_view kJsonName = "PushPrefs";
  static constexpr auto jsonFields() {
    using R = PushPrefs;
    return std::tuple{always("messages", &R::Messages), always("files", &R::Files),
                      always("calls", &R::Calls)};
  }
  bool operator==(const PushPrefs&) const = default;
};

// Frame type 37. Groups is kept by the client only and never travels.
struct PushRegister {
  std::string Platform{};
  std::string Env{};
  std::string Token{};
  std::string VoIPToken{};
  std::optional<PushPrefs> Prefs{};
  bool DataOnly = false;
  bool Groups = false;

  static constexpr std::string_view kJsonName = "PushRegister";
  static constexpr auto jsonFields() {
    using R = PushRegister;
    return std::tuple{always("platform", &R::Platform), omitEmpty("env", &R::Env),
                      always("token", &R::Token),       omitEmpty("voip_token", &R::VoIPToken),
                      omitEmpty("prefs", &R::Prefs),    omitEmpty("data_only", &R::DataOnly)};
  }
  bool operator==(const PushRegister&) const = default;
};

// Frame type 38.
struct PushRegisterResult {
  std::string Status{};
  std::string Error{};

  static constexpr std::string_view kJsonName = "PushRegisterResult";
  static constexpr auto jsonFields() {
    using R = PushRegisterResult;
    return std::tuple{omitEmpty("status", &R::Status), omitEmpty("error", &R::Error)};
  }
  bool operator==(const PushRegisterResult&) const = default;
};

struct KeyVersion {
  uint32_t Epoch = 0;
  uint64_t Version = 0;

  static constexpr std::string_view kJsonName = "KeyVersion";
  static constexpr auto jsonFields() {
    return std::tuple{always("e", &KeyVersion::Epoch), always("v", &KeyVersion::Version)};
  }
  bool operator==(const KeyVersion&) const = default;
};

// Frame type 42, request. Record, Link and Backup are JSON values of the
// encryption part, carried unchanged.
struct KeysRequest {
  std::string Op{};
  std::string ReqID{};
  std::string Username{};
  RawJson Record{};
  std::map<std::string, KeyVersion> Have{};
  RawJson Link{};
  std::string Password{};
  RawJson Backup{};
  std::string CodewordAuth{};

  static constexpr std::string_view kJsonName = "KeysRequest";
  static constexpr auto jsonFields() {
    using R = KeysRequest;
    return std::tuple{always("op", &R::Op),
                      omitEmpty("req_id", &R::ReqID),
                      omitEmpty("username", &R::Username),
                      omitEmpty("record", &R::Record),
                      omitEmpty("have", &R::Have),
                      omitEmpty("link", &R::Link),
                      omitEmpty("password", &R::Password),
                      omitEmpty("backup", &R::Backup),
                      omitEmpty("codeword_auth", &R::CodewordAuth)};
  }
  bool operator==(const KeysRequest&) const = default;
};

// Frame type 42, answer.
struct KeysResponse {
  std::string Op{};
  std::string ReqID{};
  std::vector<RawJson> Records{};
  std::vector<std::string> Gone{};
  std::vector<std::string> More{};
  uint32_t MinEpoch = 0;
  RawJson Link{};
  int64_t RetryAfter = 0;
  std::string Error{};
  RawJson Backup{};
  std::string CodewordKind{};

  static constexpr std::string_view kJsonName = "KeysResponse";
  static constexpr auto jsonFields() {
    using R = KeysResponse;
    return std::tuple{always("op", &R::Op),
                      omitEmpty("req_id", &R::ReqID),
                      omitEmpty("records", &R::Records),
                      omitEmpty("gone", &R::Gone),
                      omitEmpty("more", &R::More),
                      omitEmpty("min_epoch", &R::MinEpoch),
                      omitEmpty("link", &R::Link),
                      omitEmpty("retry_after", &R::RetryAfter),
                      omitEmpty("error", &R::Error),
                      omitEmpty("backup", &R::Backup),
                      omitEmpty("codeword_kind", &R::CodewordKind)};
  }
  bool operator==(const KeysResponse&) const = default;
};

// Frame type 128, request and answer; an answer with an empty ReqID is
// ignored by the client.
struct ModerationOp {
  std::string ReqID{};
  std::string Op{};
  std::string User{};
  std::string Room{};
  std::string Post{};
  std::string Report{};
  std::string Reason{};
  bool OK = false;
  std::string Error{};

  static constexpr std::string_view kJsonName = "ModerationOp";
  static constexpr auto jsonFields() {
    using R = ModerationOp;
    return std::tuple{always("req_id", &R::ReqID),     always("op", &R::Op),
                      omitEmpty("user", &R::User),     omitEmpty("room", &R::Room),
                      omitEmpty("post", &R::Post),     omitEmpty("report", &R::Report),
                      omitEmpty("reason", &R::Reason), omitEmpty("ok", &R::OK),
                      omitEmpty("error", &R::Error)};
  }
  bool operator==(const ModerationOp&) const = default;
};

// Report targets and reasons, in their fixed order.
inline constexpr std::array<std::string_view, 4> kReportTargets = {"user", "room", "message",
                                                                   "post"};
inline constexpr std::array<std::string_view, 7> kReportReasons = {
    "spam", "abuse", "sexual", "minor", "violence", "copyright", "other"};

// A content report, sent inside a message to the service's moderation account.
struct MessageReport {
  std::string Target{};
  std::string User{};
  std::string Room{};
  std::string MessageID{};
  int64_t SentAt = 0;
  std::string Reason{};
  std::string Comment{};
  std::vector<std::string> Forwards{};
  std::string Thumb{};
  std::string App{};

  // The first rule the report breaks (see checks.h), or success.
  Status Check() const;

  static constexpr std::string_view kJsonName = "MessageReport";
  static constexpr auto jsonFields() {
    using R = MessageReport;
    return std::tuple{always("target", &R::Target),      omitEmpty("user", &R::User),
                      omitEmpty("room", &R::Room),       omitEmpty("message_id", &R::MessageID),
                      omitEmpty("sent_at", &R::SentAt),  always("reason", &R::Reason),
                      omitEmpty("comment", &R::Comment), omitEmpty("forwards", &R::Forwards),
                      omitEmpty("thumb", &R::Thumb),     omitEmpty("app", &R::App)};
  }
  bool operator==(const MessageReport&) const = default;
};

}  // namespace kandro::frame
