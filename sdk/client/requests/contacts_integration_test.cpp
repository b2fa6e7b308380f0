// Contacts with a sync cursor, the block list and presence privacy through
// the loopback service.
#include "sdk/client/requests/profile_integration_fixture_for_test.h"

namespace kandro::client {
namespace {

using testsupport::Heard;
using ContactsIntegration = testsupport::UserFeaturesIntegration;

std::function<bool(const frame::ContactsResponse&)> answerTo(const std::string& id) {
  return [id](const frame::ContactsResponse& r) { return r.ReqID == id; };
}

frame::ContactRecord contact(const std::string& id, const std::string& name, int64_t at) {
  frame::ContactRecord c;
  c.KandroID = id;
  c.GivenName = name;
  c.UpdatedAt = at;
  return c;
}

TEST_F(ContactsIntegration, UpsertDeleteAndSyncWithACursor) {
  auto& heard = listener<Heard<frame::ContactsResponse>>();
  auto alice = connect(
      "tok-a", [&](Client& c) { c.requests().OnContactsResponse([&](auto r) { heard.add(r); }); });

  auto up = alice->requests().UpsertContacts(
      {contact("bob", "Bob", 10), contact("carol", "Carol", 10), contact("", "nameless", 10)});
  ASSERT_TRUE(up.status.ok());
  auto upAnswer = heard.waitFor(answerTo(up.id));
  ASSERT_TRUE(upAnswer);
  ASSERT_EQ(upAnswer->Rejected.size(), 1u);  // handed on whole, not retried
  EXPECT_EQ(upAnswer->Rejected[0].Index, 2);

  auto first = alice->requests().SyncContacts(std::nullopt);
  auto all = heard.waitFor(answerTo(first.id));
  ASSERT_TRUE(all && all->Cursor);
  ASSERT_EQ(all->Contacts.size(), 2u);
  const frame::SyncCursor cursor = *all->Cursor;

  auto del = alice->requests().DeleteContacts({"carol"}, 20);
  ASSERT_TRUE(heard.waitFor(answerTo(del.id)));
  auto stale = alice->requests().UpsertContacts({contact("carol", "Old Carol", 15)});
  auto staleAnswer = heard.waitFor(answerTo(stale.id));
  ASSERT_TRUE(staleAnswer);
  EXPECT_EQ(staleAnswer->Rejected.size(), 1u);

  auto next = alice->requests().SyncContacts(cursor);
  auto changes = heard.waitFor(answerTo(next.id));
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->Contacts.size(), 1u);
  EXPECT_EQ(changes->Contacts[0].KandroID, "carol");
  EXPECT_TRUE(changes->Contacts[0].Deleted);
  EXPECT_EQ(changes->Contacts[0].UpdatedAt, 20);
  EXPECT_FALSE(changes->More);

  auto last = alice->requests().SyncContacts(*changes->Cursor);
  auto nothing = heard.waitFor(answerTo(last.id));
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->Contacts.empty());
}

// A blocked user's message goes out as any other (the sender is not told of
// the block) and never reaches the blocker; once unblocked, messages reach
// her again.
TEST_F(ContactsIntegration, BlockedUsersMessagesReachNobodyAndTheSenderIsNotTold) {
  auto& answers = listener<Heard<frame::ContactsResponse>>();
  auto& aliceGot = listener<Heard<std::string>>();
  auto& bobFailed = listener<Heard<std::string>>();
  auto& bobSent = listener<Heard<std::string>>();
  auto alice = connect("tok-a", [&](Client& c) {
    c.requests().OnContactsResponse([&](auto r) { answers.add(r); });
    c.dispatch().AddOnMessage([&](const ParsedMessage& m) {
      if (m.Header.SenderID == "bob") aliceGot.add(std::string(m.Body.text()));
    });
  });
  auto bob = connect("tok-b", [&](Client& c) {
    c.hooks().onE2EESendFailed.set(
        [&](const std::string& id, const Error& e) { bobFailed.add(id + " " + e.message()); });
    c.hooks().onMessageSent.set([&](const std::string& id) { bobSent.add(id); });
  });

  auto block = alice->requests().BlockUser("bob", true);
  ASSERT_TRUE(answers.waitFor(answerTo(block.id)));
  ASSERT_TRUE(bob->messages().SendTextMessageWithID("alice", "m-blocked", "let me in").ok());
  ASSERT_TRUE(bobSent.waitFor([](const std::string& id) { return id == "m-blocked"; }));

  auto unblock = alice->requests().BlockUser("bob", false);
  ASSERT_TRUE(answers.waitFor(answerTo(unblock.id)));
  ASSERT_TRUE(bob->messages().SendTextMessageWithID("alice", "m-open", "hello again").ok());
  ASSERT_TRUE(aliceGot.waitFor([](const std::string& b) { return b == "hello again"; }));
  // Messages arrive in order: the blocked one would have come first.
  EXPECT_EQ(aliceGot.all(), std::vector<std::string>{"hello again"});
  EXPECT_TRUE(bobFailed.all().empty()) << bobFailed.all().front();
}

TEST_F(ContactsIntegration, PresencePrivacyIsSetAndRead) {
  auto& heard = listener<Heard<frame::ContactsResponse>>();
  auto alice = connect(
      "tok-a", [&](Client& c) { c.requests().OnContactsResponse([&](auto r) { heard.add(r); }); });
  auto set = alice->requests().SetHideActivity(true);
  auto setAnswer = heard.waitFor(answerTo(set.id));
  ASSERT_TRUE(setAnswer && setAnswer->Privacy);
  EXPECT_TRUE(setAnswer->Privacy->HideActivity);
  auto read = alice->requests().GetPresencePrivacy();
  auto readAnswer = heard.waitFor(answerTo(read.id));
  ASSERT_TRUE(readAnswer && readAnswer->Privacy);
  EXPECT_TRUE(readAnswer->Privacy->HideActivity);
}

}  // namespace
}  // namespace kandro::client
