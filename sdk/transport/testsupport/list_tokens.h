// A token source for transport tests whose refresh hands out the next token
// of a list and fails once the list is used up.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/transport/token_source.h"

namespace kandro::transport::testutil {

class ListTokens final : public TokenSource {
 public:
  explicit ListTokens(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}
  Result<std::string> Refresh() override {
    std::lock_guard lk(mu_);
    ++refreshes;
    if (next_ + 1 >= tokens_.size()) return errors::make("no token");
    return tokens_[++next_];
  }
  std::string Token() override {
    std::lock_guard lk(mu_);
    return tokens_[next_];
  }
  std::atomic<int> refreshes{0};

 private:
  std::mutex mu_;
  std::vector<std::string> tokens_;
  size_t next_ = 0;
};

}  // namespace kandro::transport::testutil
