// Checks of outgoing poll and report records, and small readers of payloads:
// the feature list of the server's HELLO.
//
// `MessageReport::Check` (records_account.h) and
// `CallServerEndpoints::PortForMode` (records_call.h) are defined with these.
//
// Thread safety: constants and pure functions.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "pkg/frame/records_events.h"

namespace kandro::frame {

KANDRO_SENTINEL inline const Error ErrInvalidPoll = errors::sentinel("invalid poll");
KANDRO_SENTINEL inline const Error ErrInvalidPollOption = errors::sentinel("invalid poll option");
KANDRO_SENTINEL inline const Error ErrInvalidQuiz = errors::sentinel("invalid quiz");

KANDRO_SENTINEL inline const Error ErrReportUnknownTarget =
    errors::sentinel("report: unknown target");
KANDRO_SENTINEL inline const Error ErrReportNoRoom =
    errors::sentinel("report: no group or channel");
KANDRO_SENTINEL inline const Error ErrReportNoUser = errors::sentinel("report: no user");
KANDRO_SENTINEL inline const Error ErrReportNoMessage = errors::sentinel("report: no message");
KANDRO_SENTINEL inline const Error ErrReportNoChannel = errors::sentinel("report: no channel");
KANDRO_SENTINEL inline const Error ErrReportUnknownReason =
    errors::sentinel("report: unknown reason");
KANDRO_SENTINEL inline const Error ErrReportCommentTooLong =
    errors::sentinel("report: comment too long");
KANDRO_SENTINEL inline const Error ErrReportTooManyForwards =
    errors::sentinel("report: too many forwards");
KANDRO_SENTINEL inline const Error ErrReportThumbTooLarge =
    errors::sentinel("report: thumbnail too large");

// Limits: poll text lengths count bytes; the report comment counts code points
// (each invalid UTF-8 byte as one).
inline constexpr size_t kPollQuestionMaxBytes = 300;
inline constexpr size_t kPollMinOptions = 2;
inline constexpr size_t kPollMaxOptions = 10;
inline constexpr size_t kPollOptionMaxBytes = 100;
inline constexpr size_t kQuizExplanationMaxBytes = 500;
inline constexpr size_t kReportCommentMaxCodePoints = 500;
inline constexpr size_t kReportMaxForwards = 6;
inline constexpr size_t kReportThumbMaxBytes = 5600;

// The first rule the poll breaks, checked in order: question length and
// option count (ErrInvalidPoll), each option's length (ErrInvalidPollOption),
// then for a quiz: single choice, a non-empty answer list, the explanation's
// length, and answers that are distinct valid option indexes (ErrInvalidQuiz).
Status CheckPoll(const MessagePoll& poll);

// The "features" list of the server's HELLO payload, in order and with any
// repeats; empty when the payload is empty or does not hold a list of strings
// under that key.
std::vector<std::string> HelloFeatures(std::span<const uint8_t> payload);

}  // namespace kandro::frame
