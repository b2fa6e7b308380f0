#include "pkg/frame/checks.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "pkg/frame/json_record_impl.h"
#include "pkg/frame/records_account.h"
#include "pkg/frame/records_call.h"
#include "pkg/frame/utf8.h"

namespace kandro::frame {

namespace {

// Only the key the reader looks at; everything else in the HELLO is ignored.
struct HelloFeatureList {
  std::vector<std::string> Features;

  static constexpr std::string_view kJsonName = "HelloFeatureList";
  static constexpr auto jsonFields() {
    return std::tuple{always("features", &HelloFeatureList::Features)};
  }
};

}  // namespace

KANDRO_FRAME_JSON_RECORD(HelloFeatureList);

Status CheckPoll(const MessagePoll& poll) {
  if (poll.Question.empty() || poll.Question.size() > kPollQuestionMaxBytes ||
      poll.Options.size() < kPollMinOptions || poll.Options.size() > kPollMaxOptions) {
    return ErrInvalidPoll;
  }
  for (const std::string& option : poll.Options) {
    if (option.empty() || option.size() > kPollOptionMaxBytes) return ErrInvalidPollOption;
  }
  if (!poll.Quiz) return okStatus();
  const PollQuiz& quiz = *poll.Quiz;
  if (poll.Multiple || quiz.Correct.empty() || quiz.Explanation.size() > kQuizExplanationMaxBytes) {
    return ErrInvalidQuiz;
  }
  std::set<int64_t> seen;
  const auto optionCount = static_cast<int64_t>(poll.Options.size());
  for (int64_t answer : quiz.Correct) {
    if (answer < 0 || answer >= optionCount || !seen.insert(answer).second) return ErrInvalidQuiz;
  }
  return okStatus();
}

Status MessageReport::Check() const {
  if (Target == "user") {
    if (User.empty()) return ErrReportNoUser;
  } else if (Target == "room") {
    if (Room.empty()) return ErrReportNoRoom;
  } else if (Target == "message" || Target == "post") {
    if (MessageID.empty()) return ErrReportNoMessage;
    if (Target == "post" && Room.empty()) return ErrReportNoChannel;
  } else {
    return ErrReportUnknownTarget;
  }
  if (std::find(kReportReasons.begin(), kReportReasons.end(), Reason) == kReportReasons.end()) {
    return ErrReportUnknownReason;
  }
  if (utf8CodePointCount(Comment) > kReportCommentMaxCodePoints) return ErrReportCommentTooLong;
  if (Forwards.size() > kReportMaxForwards) return ErrReportTooManyForwards;
  if (Thumb.size() > kReportThumbMaxBytes) return ErrReportThumbTooLarge;
  return okStatus();
}

ModePort CallServerEndpoints::PortForMode(std::string_view mode) const {
  int64_t port = 0;
  if (mode == "ws" || mode == "h2") {
    port = WSPort;
  } else if (mode == "h3") {
    port = HTTP3Port;
  } else if (mode == "grpc") {
    port = GRPCPort;
  } else if (mode == "quic") {
    port = QUICPort;
  }
  return {port, port != 0};
}

std::vector<std::string> HelloFeatures(std::span<const uint8_t> payload) {
  if (payload.empty()) return {};
  std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  Result<HelloFeatureList> hello = decodeJson<HelloFeatureList>(text);
  if (!hello.ok()) return {};
  return std::move(hello->Features);
}

}  // namespace kandro::frame
