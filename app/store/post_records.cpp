#include "app/store/post_records.h"

#include <utility>

#include "app/store/stored_json.h"
#include "app/store/text_entity_json.h"

namespace kandro::store {
namespace {

using nlohmann::json;

// The member under `key`, or null when it is absent (absent and null read
// the same).
const json& member(const json& j, const char* key) {
  static const json none;
  auto it = j.find(key);
  return it == j.end() ? none : *it;
}

bool readOptString(const json& j, const char* key, std::optional<std::string>& out) {
  const json& v = member(j, key);
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool readOptBool(const json& j, const char* key, std::optional<bool>& out) {
  const json& v = member(j, key);
  if (v.is_null()) return true;
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

template <typename T, typename Check>
std::optional<std::vector<T>> readList(const json& v, Check isElement) {
  if (!v.is_array()) return std::nullopt;
  std::vector<T> out;
  out.reserve(v.size());
  for (const json& e : v) {
    if (!isElement(e)) return std::nullopt;
    out.push_back(e.get<T>());
  }
  return out;
}

std::optional<std::vector<std::int64_t>> readIntList(const json& v) {
  return readList<std::int64_t>(v, [](const json& e) { return e.is_number_integer(); });
}

std::optional<std::vector<std::string>> readStringList(const json& v) {
  return readList<std::string>(v, [](const json& e) { return e.is_string(); });
}

std::optional<PollQuiz> decodeQuiz(const json& j) {
  if (!j.is_object()) return std::nullopt;
  PollQuiz quiz;
  const json& correct = member(j, "correct");
  if (correct.is_number_integer()) {
    quiz.correct = {correct.get<std::int64_t>()};
  } else if (auto list = readIntList(correct)) {
    quiz.correct = std::move(*list);
  } else {
    return std::nullopt;
  }
  if (!readOptString(j, "explanation", quiz.explanation)) return std::nullopt;
  return quiz;
}

std::optional<json> parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return readStoredJson(text);
}

std::string compact(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

template <typename T>
std::optional<std::string> listTextOf(const std::optional<std::vector<T>>& list) {
  if (!list || list->empty()) return std::nullopt;
  return compact(json(*list));
}

}  // namespace

std::optional<PollPayload> decodePoll(const json& j) {
  if (!j.is_object()) return std::nullopt;
  PollPayload poll;
  const json& question = member(j, "question");
  if (!question.is_string()) return std::nullopt;
  poll.question = question.get<std::string>();
  auto options = readStringList(member(j, "options"));
  if (!options) return std::nullopt;
  poll.options = std::move(*options);
  if (!readOptBool(j, "multiple", poll.multiple) || !readOptBool(j, "open", poll.open)) {
    return std::nullopt;
  }
  if (const json& quiz = member(j, "quiz"); !quiz.is_null()) {
    poll.quiz = decodeQuiz(quiz);
    if (!poll.quiz) return std::nullopt;
  }
  return poll;
}

json pollJson(const PollPayload& poll) {
  json j = json::object();
  j["question"] = poll.question;
  j["options"] = poll.options;
  if (poll.multiple) j["multiple"] = *poll.multiple;
  if (poll.quiz) {
    json quiz = json::object();
    quiz["correct"] = poll.quiz->correct;
    if (poll.quiz->explanation) quiz["explanation"] = *poll.quiz->explanation;
    j["quiz"] = std::move(quiz);
  }
  if (poll.open) j["open"] = *poll.open;
  return j;
}

std::string pollText(const PollPayload& poll) { return compact(pollJson(poll)); }

std::optional<PollPayload> storedPoll(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto j = parse(*text);
  return j ? decodePoll(*j) : std::nullopt;
}

std::optional<PostBody> decodePostEnvelope(std::string_view text) {
  auto envelope = parse(text);
  if (!envelope || !envelope->is_object()) return std::nullopt;
  const json& post = member(*envelope, "post");
  if (!post.is_object()) return std::nullopt;
  PostBody body;
  if (!readOptString(post, "text", body.text)) return std::nullopt;
  if (const json& entities = member(post, "entities"); !entities.is_null()) {
    body.entities = decodeTextEntities(compact(entities));
    if (!body.entities) return std::nullopt;
  }
  if (const json& media = member(post, "media"); !media.is_null()) {
    if (!media.is_array()) return std::nullopt;
    std::vector<MediaPayload> items;
    for (const json& m : media) {
      auto item = decodeMediaPayload(m);
      if (!item.ok()) return std::nullopt;
      items.push_back(std::move(*item));
    }
    body.media = std::move(items);
  }
  if (const json& poll = member(post, "poll"); !poll.is_null()) {
    body.poll = decodePoll(poll);
    if (!body.poll) return std::nullopt;
  }
  return body;
}

std::optional<std::string> reactionCountsText(
    const std::optional<std::map<std::string, std::int64_t>>& counts) {
  if (!counts || counts->empty()) return std::nullopt;
  // std::map iterates in key order, and nlohmann's object keeps it sorted.
  return compact(json(*counts));
}

std::optional<std::string> listText(const std::optional<std::vector<std::string>>& list) {
  return listTextOf(list);
}

std::optional<std::string> listText(const std::optional<std::vector<std::int64_t>>& list) {
  return listTextOf(list);
}

std::optional<std::vector<std::int64_t>> storedIndexList(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto j = parse(*text);
  return j ? readIntList(*j) : std::nullopt;
}

std::vector<std::string> storedMyReactions(const KandroChatMessage& message) {
  if (!message.myReactionsJSON()) return {};
  auto j = parse(*message.myReactionsJSON());
  if (!j) return {};
  return readStringList(*j).value_or(std::vector<std::string>{});
}

std::map<std::string, std::int64_t> storedReactionCounts(const KandroChatMessage& message) {
  if (!message.reactionCountsJSON()) return {};
  auto j = parse(*message.reactionCountsJSON());
  if (!j || !j->is_object()) return {};
  std::map<std::string, std::int64_t> out;
  for (const auto& [emoji, count] : j->items()) {
    if (!count.is_number_integer()) return {};
    out.emplace(emoji, count.get<std::int64_t>());
  }
  return out;
}

}  // namespace kandro::store
