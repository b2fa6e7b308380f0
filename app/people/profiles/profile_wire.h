// The records that profiles travel in between the app and the SDK: a user's
// published profile, its text fields, avatar description and gallery items,
// a gallery preview, the save body and the envelope of every profile,
// avatar and gallery answer.
//
// Decoding is strict: a required key that is absent, null or of another type,
// an optional key of the wrong type, an integer out of its type's range or
// not whole, and base64 that is not standard padded base64 all fail the
// whole text. Unknown keys are skipped. Absent optional members stay absent;
// encoding leaves them out, writes present ones even when empty, and always
// writes compact JSON. Equality compares strings canonically (NFC), tables
// by key and lists in order, and keeps absent apart from every value.
//
// Thread safety: plain values and pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <QByteArray>

#include "internal/json/json_reader.h"

namespace kandro::profile {

// A profile answer comes in one frame, and each cache file holds one view
// written from such an answer.
inline constexpr kandro::json::Limits kProfileDocumentLimits = kandro::json::kDefaultLimits;

// One text field or phone number with its audience, twice: the string
// `visibility` and the flag `isPublic` (key "public").
struct ProfileWireField {
  std::string value;
  bool isPublic = false;
  std::optional<std::string> visibility;

  bool operator==(const ProfileWireField& o) const;
};

// The avatar description; the picture bytes never travel in it.
struct ProfileWireAvatar {
  std::optional<std::string> kind;  // "color", "emoji", "photo" or "gif"
  std::optional<uint64_t> rev;
  bool isPublic = false;
  std::optional<std::string> visibility;
  std::optional<std::string> color;
  std::optional<std::string> emoji;

  bool operator==(const ProfileWireAvatar& o) const;
};

// One gallery item; "w" and "h" on the wire.
struct ProfileWireMedia {
  std::string id;
  std::string kind;
  std::optional<int64_t> size;
  std::optional<int64_t> width;
  std::optional<int64_t> height;

  bool operator==(const ProfileWireMedia& o) const;
};

// A gallery item's preview picture; decoded only.
struct ProfileWireThumb {
  std::string id;
  QByteArray data;
};

using ProfileWireFields = std::map<std::string, ProfileWireField>;

// One user's published profile.
struct ProfileWireView {
  std::string username;
  uint64_t rev = 0;
  std::optional<int64_t> updatedAt;
  std::optional<ProfileWireFields> fields;
  std::optional<std::vector<ProfileWireField>> phones;
  std::optional<ProfileWireAvatar> avatar;
  std::optional<std::string> email;
  std::optional<bool> deleted;
  std::optional<std::vector<ProfileWireMedia>> media;

  bool operator==(const ProfileWireView& o) const;
};

// The save body.
struct ProfileWireData {
  std::optional<ProfileWireFields> fields;
  std::optional<std::vector<ProfileWireField>> phones;
  std::optional<ProfileWireAvatar> avatar;

  bool operator==(const ProfileWireData& o) const;
};

// The envelope of a profile, avatar or gallery answer; decoded only.
struct ProfileWireResponse {
  std::string op;
  std::optional<std::string> reqId;
  std::optional<std::string> username;
  std::optional<bool> notModified;
  std::optional<ProfileWireView> profile;
  std::optional<std::vector<ProfileWireView>> profiles;
  std::optional<std::vector<std::string>> gone;
  std::optional<uint64_t> avatarRev;
  std::optional<std::string> avatarKind;
  std::optional<std::string> error;
  std::optional<std::string> mediaId;
  std::optional<std::vector<ProfileWireThumb>> thumbs;
};

// Decoders of one JSON value; none when it does not decode.
std::optional<ProfileWireField> decodeField(const nlohmann::json& j);
std::optional<ProfileWireAvatar> decodeAvatar(const nlohmann::json& j);
std::optional<ProfileWireMedia> decodeMedia(const nlohmann::json& j);
std::optional<ProfileWireView> decodeView(const nlohmann::json& j);
std::optional<ProfileWireData> decodeData(const nlohmann::json& j);
std::optional<ProfileWireResponse> decodeResponse(const nlohmann::json& j);
// The answer of one event text; none when the text is not JSON, is over
// kProfileDocumentLimits or does not decode.
std::optional<ProfileWireResponse> decodeResponseText(std::string_view text);

nlohmann::json toJson(const ProfileWireField& f);
nlohmann::json toJson(const ProfileWireAvatar& a);
nlohmann::json toJson(const ProfileWireMedia& m);
nlohmann::json toJson(const ProfileWireView& v);
nlohmann::json toJson(const ProfileWireData& d);

// Strict base64 (RFC 4648 standard alphabet, "=" padding to a multiple of
// four, no line breaks); none for anything else.
std::optional<QByteArray> decodeStrictBase64(std::string_view text);

// Readers of one integer member: the value when `j` is a number that
// denotes a whole number within the type.
std::optional<uint64_t> wholeUnsigned(const nlohmann::json& j);
std::optional<int64_t> wholeSigned(const nlohmann::json& j);

}  // namespace kandro::profile
