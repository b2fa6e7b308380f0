#include "app/account/account_actions.h"

#include "app/client/app_notifications.h"

namespace kandro::account {

namespace {

QString trimmedOfBlanks(const QString& text) {
  qsizetype start = 0, end = text.size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  return text.mid(start, end - start);
}

}  // namespace

bool AccountActions::canConfirmDeletion(const QString& typed, const QString& selfId) {
  if (selfId.isEmpty()) return false;
  return trimmedOfBlanks(typed).toLower() == selfId;
}

void AccountActions::requestRecoveryByEmail() const {
  notices_.post([](app::AppNotifications& bus) { emit bus.recoveryByEmailRequested(); });
}

}  // namespace kandro::account
