#include "sdk/mobile/token_provider.h"

#include <cstdlib>
#include <memory>
#include <string_view>
#include <tuple>

#include "pkg/frame/json_record.h"
#include "pkg/frame/json_record_impl.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/trampolines.h"

namespace kandro::mobile {
namespace {

struct TokenAnswer {
  std::string Token{};
  int64_t ExpiresIn = 0;

  static constexpr std::string_view kJsonName = "TokenAnswer";
  static constexpr auto jsonFields() {
    using R = TokenAnswer;
    return std::tuple{frame::omitEmpty("token", &R::Token),
                      frame::omitEmpty("expires_in", &R::ExpiresIn)};
  }
};

struct CStringFree {
  void operator()(char* p) const { std::free(p); }
};

}  // namespace

client::TokenProvider appTokenProvider(KandroTokenProvider fn, void* ctx) {
  return [fn, ctx]() -> Result<client::ProvidedToken> {
    std::unique_ptr<char, CStringFree> answer(bridge_token_provider(fn, ctx));
    if (!answer) return ErrAppHasNoToken;
    auto decoded = frame::decodeJson<TokenAnswer>(std::string_view(answer.get()));
    if (!decoded.ok() || decoded->Token.empty()) return ErrUnreadableToken;
    return client::ProvidedToken{decoded->Token, std::chrono::seconds(decoded->ExpiresIn)};
  };
}

}  // namespace kandro::mobile

using namespace kandro::mobile;

extern "C" void Kandro_SetTokenProvider(unsigned long long h, KandroTokenProvider fn, void* ctx) {
  ClientRef ref = lookupClient(h);
  if (!ref.c) return;
  ref.c->session().tokens().setProvider(fn ? appTokenProvider(fn, ctx) : nullptr);
}
