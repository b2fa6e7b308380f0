#include "app/state/terms_check.h"

#include <QPointer>
#include <QSettings>

#include "app/client/terms_rules.h"

namespace kandro::state {
namespace {

// The terms reply through the shared reading, as the state keeps its texts.
std::optional<std::string> termsReplyVersion(const std::optional<std::string>& reply) {
  if (!reply) return std::nullopt;
  auto version = app::parseTermsReply(QString::fromStdString(*reply));
  if (!version) return std::nullopt;
  return version->toStdString();
}

bool outdated(const std::string& version) {
  return app::termsVersionIsOutdated(QString::fromStdString(version));
}

}  // namespace

std::optional<std::string> TermsCheck::acceptedVersion(const std::string& userId) const {
  auto v = app::acceptedTermsVersion(*context_.settings(), QString::fromStdString(userId));
  if (!v) return std::nullopt;
  return v->toStdString();
}

void TermsCheck::storeAcceptedVersion(const std::string& userId, const std::string& version) {
  auto s = context_.settings();
  app::rememberAcceptedTerms(*s, QString::fromStdString(userId), QString::fromStdString(version));
  s->sync();
}

void TermsCheck::check() {
  const std::string selfId = context_.host.selfId();
  if (selfId.empty()) return;
  StateClient* client = context_.host.client();
  if (!client) return;
  if (auto stored = acceptedVersion(selfId)) {
    setPending(outdated(*stored));
    return;
  }
  QPointer<TermsCheck> self(this);
  client->terms("", [self, selfId](std::optional<std::string> reply) {
    if (!self) return;
    std::optional<std::string> version = termsReplyVersion(reply);
    if (!version) return;
    self->storeAcceptedVersion(selfId, *version);
    self->setPending(outdated(*version));
  });
}

void TermsCheck::accept(std::function<void(bool)> done) {
  auto finish = [done](bool ok) {
    if (done) done(ok);
  };
  const std::string selfId = context_.host.selfId();
  StateClient* client = context_.host.client();
  if (selfId.empty() || !client) {
    finish(false);
    return;
  }
  QPointer<TermsCheck> self(this);
  client->terms(kTermsVersion, [self, selfId, finish](std::optional<std::string> reply) {
    std::optional<std::string> version = termsReplyVersion(reply);
    if (!self || !version || outdated(*version)) {
      finish(false);
      return;
    }
    self->storeAcceptedVersion(selfId, *version);
    self->setPending(false);
    finish(true);
  });
}

}  // namespace kandro::state
