#pragma once

namespace kandro::account {

// The service's web address: the policy pages' base and the URL column of an
// exported credential.
inline constexpr const char* kServiceWebAddress = "https://kandro.org";

}  // namespace kandro::account
