// The one-line summary of a content report, sent beside the report itself.
//
// Thread safety: pure function.
#pragma once

#include <string>

#include "pkg/frame/records_account.h"

namespace kandro::client {

// "Report (<reason>): <object>", then a line feed and the comment when there
// is one. The object names the target: "user U", "room R", or for a message
// or post its id with " by <user>" and " in <room>" when known.
std::string reportSummary(const frame::MessageReport& report);

}  // namespace kandro::client
