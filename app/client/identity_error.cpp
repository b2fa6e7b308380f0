#include "app/client/identity_error.h"

#include <memory>

namespace kandro::app {

Error IdentityError::dialFailed(std::string text) {
  auto v = std::make_shared<IdentityError>();
  v->kind = Kind::dialFailed;
  v->text = std::move(text);
  return Error(v);
}

Error IdentityError::server(std::string code, std::optional<int64_t> retryAfter) {
  auto v = std::make_shared<IdentityError>();
  v->kind = Kind::server;
  v->code = std::move(code);
  v->retryAfter = retryAfter;
  return Error(v);
}

Error IdentityError::badResponse() {
  auto v = std::make_shared<IdentityError>();
  v->kind = Kind::badResponse;
  return Error(v);
}

std::string IdentityError::message() const {
  switch (kind) {
    case Kind::dialFailed:
      return "identity: dial failed: " + text;
    case Kind::server:
      return "identity: " + code;
    case Kind::badResponse:
      break;
  }
  return "identity: bad response";
}

}  // namespace kandro::app
