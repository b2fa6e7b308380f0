#include "sdk/transport/token_source.h"

#include "sdk/transport/errors.h"

namespace kandro::transport {

Result<std::string> StaticToken::Refresh() { return ErrTokenRejected; }

}  // namespace kandro::transport
