#include "internal/errors/error.h"

namespace kandro::errors {
namespace {

class TextError final : public ErrorValue {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  std::string message() const override { return text_; }

 private:
  std::string text_;
};

class WrappedError final : public ErrorValue {
 public:
  WrappedError(std::string text, std::vector<Error> causes)
      : text_(std::move(text)), causes_(std::move(causes)) {}
  std::string message() const override { return text_; }
  std::span<const Error> causes() const override { return causes_; }

 private:
  std::string text_;
  std::vector<Error> causes_;
};

class JoinedError final : public ErrorValue {
 public:
  explicit JoinedError(std::vector<Error> parts) : parts_(std::move(parts)) {}
  std::string message() const override {
    std::string out;
    for (size_t i = 0; i < parts_.size(); ++i) {
      if (i > 0) out += '\n';
      out += parts_[i].message();
    }
    return out;
  }
  std::span<const Error> causes() const override { return parts_; }

 private:
  std::vector<Error> parts_;
};

std::vector<Error> dropEmpty(std::vector<Error> errs) {
  std::erase_if(errs, [](const Error& e) { return e.ok(); });
  return errs;
}

}  // namespace

Error make(std::string text) { return Error(std::make_shared<TextError>(std::move(text))); }

Error wrap(const Error& cause, std::string_view context) {
  if (cause.ok()) return cause;
  return Error(std::make_shared<WrappedError>(fmt::format("{}: {}", context, cause.message()),
                                              std::vector<Error>{cause}));
}

Error withCauses(std::string text, std::vector<Error> causes) {
  return Error(std::make_shared<WrappedError>(std::move(text), dropEmpty(std::move(causes))));
}

Error join(std::vector<Error> errs) {
  errs = dropEmpty(std::move(errs));
  if (errs.empty()) return Error();
  return Error(std::make_shared<JoinedError>(std::move(errs)));
}

namespace detail {

const ErrorValue* findIf(const Error& err, bool (*pred)(const ErrorValue*)) {
  const ErrorValue* v = err.value();
  if (v == nullptr) return nullptr;
  if (pred(v)) return v;
  for (const Error& c : v->causes()) {
    if (const ErrorValue* found = findIf(c, pred)) return found;
  }
  return nullptr;
}

}  // namespace detail

bool is(const Error& err, const Error& target) {
  if (err.ok() || target.ok()) return err.ok() && target.ok();
  if (err == target) return true;
  for (const Error& c : err.value()->causes()) {
    if (is(c, target)) return true;
  }
  return false;
}

}  // namespace kandro::errors
