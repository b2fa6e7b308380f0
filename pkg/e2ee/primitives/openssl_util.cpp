#include "pkg/e2ee/primitives/openssl_util.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <openssl/err.h>

namespace kandro::e2ee::ossl {

namespace {

std::string drainErrors() {
  std::string out;
  while (unsigned long code = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    if (!out.empty()) out += "; ";
    out += buf;
  }
  return out.empty() ? std::string("unknown openssl failure") : out;
}

}  // namespace

void fatalOpenssl(std::string_view what) {
  std::string reason = drainErrors();
  std::fprintf(stderr, "e2ee: %.*s: %s\n", static_cast<int>(what.size()), what.data(),
               reason.c_str());
  std::abort();
}

Error opensslError(std::string_view what) {
  return errors::format("e2ee: {}: {}", what, drainErrors());
}

}  // namespace kandro::e2ee::ossl
