// The terms-of-use version the app asks every account to accept: a date
// "YYYY-MM-DD" compared as text. Plain C++ with no Qt, so that the local
// server program serves the same version the app expects.
#pragma once

namespace kandro::app {

inline constexpr const char* kCurrentTermsVersion = "2026-10-04";

}  // namespace kandro::app
