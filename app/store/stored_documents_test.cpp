// The documents the store reads back from its rows and from the texts peers
// send, each with what its reader makes of it: the quoted and forwarded
// texts, the stored quote lists and the action cards, replies and report
// notices. The readers must keep taking and refusing exactly these.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/store/forwarded_message_payload.h"
#include "app/store/quoted_message_payload.h"
#include "app/store/row_types.h"
#include "app/store/structured_message_text.h"

namespace kandro::store {
namespace {

std::string opt(const std::optional<std::string>& s) { return s ? "'" + *s + "'" : "-"; }
std::string opt(const std::optional<std::int64_t>& n) { return n ? std::to_string(*n) : "-"; }
std::string opt(const std::optional<bool>& b) { return b ? (*b ? "true" : "false") : "-"; }

std::string items(const std::vector<QuoteItem>& list) {
  std::string out;
  for (const QuoteItem& q : list) {
    out += "[" + q.messageId + " " + q.senderId + " " + opt(q.senderName) + " '" + q.text + "' " +
           opt(q.ts) + "]";
  }
  return out;
}

std::string quoted(const std::string& text) {
  const auto parsed = QuotedMessagePayload::parse(text);
  if (!parsed.items) return parsed.text == text ? "plain" : "plain changed";
  return "'" + parsed.text + "' " + items(*parsed.items);
}

std::string quoteList(const std::string& text) {
  const auto list = QuoteItem::decodeList(text);
  return list ? "list " + items(*list) : "refused";
}

std::string forwarded(const std::string& text) {
  const auto f = ForwardedMessagePayload::unwrap(text);
  if (!f.forward) return f.text == text ? "plain" : "plain changed";
  const ForwardedMeta& m = *f.forward;
  return "'" + f.text + "' " + m.originalMessageId + " " + m.originalSenderId + " " +
         opt(m.originalSenderName) + " " + opt(m.batchId) + " " + opt(m.originalTs);
}

std::string card(const std::string& text) {
  const auto c = ActionCard::decode(text);
  if (!c) return "refused";
  std::string out = "of " + c->of;
  for (const ActionItem& i : c->items)
    out += " [" + i.id + " " + i.title + " " + opt(i.destructive) + "]";
  return out;
}

std::string marked(const std::string& text) {
  const auto cardText = actionCardText(text);
  return "card " + (cardText ? "'" + cardText->text + "' " + cardText->actionsJSON : "-") +
         " reply " + opt(actionReplyText(text)) + " report " + opt(reportCardText(text));
}

struct Document {
  const char* reader;
  std::string text;
  std::string read;
};

TEST(StoredDocumentsTest, EachReaderTakesAndRefusesWhatItAlwaysDid) {
  const std::map<std::string, std::function<std::string(const std::string&)>> readers = {
      {"quote", quoted}, {"quote list", quoteList}, {"forward", forwarded},
      {"card", card},    {"marked", marked},
  };
  const std::string item = R"({"message_id":"m1","sender_id":"bob","text":"earlier")";
  const std::string ids = R"("original_message_id":"m1","original_sender_id":"bob")";
  const std::vector<Document> documents = {
      // Quotes as peers send them.
      {"quote", R"({"quote":{"items":[)" + item + R"(,"ts":5}]},"text":"answer"})",
       "'answer' [m1 bob - 'earlier' 5]"},
      {"quote",
       R"({"text":" spaced ","x":1,"quote":{"items":[{"ts":1700000000000,"text":"t","sender_name":"Bo","sender_id":"b","message_id":"m","y":[]}]}})",
       "' spaced ' [m b 'Bo' 't' 1700000000000]"},
      {"quote", R"({"quote":{"items":[)" + item + R"(,"sender_name":null,"ts":null}]},"text":"a"})",
       "'a' [m1 bob - 'earlier' -]"},
      {"quote", R"({"quote":{"items":[)" + item + R"(,"ts":2.0}]},"text":"a"})",
       "'a' [m1 bob - 'earlier' 2]"},
      {"quote", R"({"quote":{"items":[)" + item + R"(,"ts":-9223372036854775808}]},"text":"a"})",
       "'a' [m1 bob - 'earlier' -9223372036854775808]"},
      {"quote", R"({"quote":{"items":[)" + item + R"(,"ts":1e3}]},"text":"a"})",
       "'a' [m1 bob - 'earlier' 1000]"},
      {"quote", R"({"quote":{"items":[)" + item + R"(}],"x":null},"text":""})",
       "'' [m1 bob - 'earlier' -]"},
      {"quote", R"( {"quote":{"items":[)" + item + R"(}]},"text":"a"})", "plain"},
      {"quote", R"({"text":"a","items":[]})", "plain"},
      {"quote", R"(see "quote")", "plain"},
      {"quote", R"({"quote":{"items":[]},"text":"a"})", "plain"},
      {"quote", R"({"quote":{"items":[)" + item + "}]}}", "plain"},
      {"quote", R"({"quote":{"items":[)" + item + R"(}]},"text":null})", "plain"},
      {"quote", R"({"quote":{"items":[)" + item + R"(}]},"text":5})", "plain"},
      {"quote", R"({"quote":null,"text":"a"})", "plain"},
      {"quote", R"({"quote":[],"text":"a"})", "plain"},
      {"quote", R"({"quote":{},"text":"a"})", "plain"},
      {"quote", R"({"quote":{"items":null},"text":"a"})", "plain"},
      {"quote", R"({"quote":{"items":{}},"text":"a"})", "plain"},
      {"quote", R"({"quote":{"items":[null]},"text":"a"})", "plain"},
      {"quote", R"({"quote":{"items":[)" + item + R"(},null]},"text":"a"})", "plain"},
      {"quote", R"({"quote":{"items":[)" + item + R"(,"ts":1.5}]},"text":"a"})", "plain"},
      {"quote", R"({"quote":{"items":[)" + item + R"(,"ts":"5"}]},"text":"a"})", "plain"},
      {"quote", R"({"quote":{"items":[)" + item + R"(,"ts":9223372036854775808}]},"text":"a"})",
       "plain"},
      {"quote", R"({"quote":{"items":[)" + item + R"(,"ts":9.3e18}]},"text":"a"})", "plain"},
      {"quote", R"({"quote":{"items":[)" + item + R"(,"sender_name":7}]},"text":"a"})", "plain"},
      {"quote",
       R"({"quote":{"items":[{"message_id":"m","sender_id":"b","text":null}]},"text":"a"})",
       "plain"},
      {"quote",
       R"({"quote":{"items":[)" + item + R"(},{"message_id":"m2","text":"x"}]},"text":"a"})",
       "plain"},
      {"quote", R"({"quote":{"items":[)" + item + R"(}]},"text":"a")", "plain"},
      // Quote lists as the store keeps them.
      {"quote list", "[]", "list "},
      {"quote list", "[" + item + R"(,"ts":-3}])", "list [m1 bob - 'earlier' -3]"},
      {"quote list", "[" + item + R"(,"ts":4.0}])", "list [m1 bob - 'earlier' 4]"},
      {"quote list", "\xEF\xBB\xBF[]", "list "},
      {"quote list", "", "refused"},
      {"quote list", "{", "refused"},
      {"quote list", "{}", "refused"},
      {"quote list", "null", "refused"},
      {"quote list", "[null]", "refused"},
      {"quote list", R"([{"message_id":"m"}])", "refused"},
      {"quote list", "[" + item + R"(,"ts":0.5}])", "refused"},
      // Forwards.
      {"forward",
       R"({"forward":{)" + ids +
           R"(,"original_sender_name":"Bob","batch_id":"B1","original_ts":1700000000123},"text":"hi"})",
       "'hi' m1 bob 'Bob' 'B1' 1700000000123"},
      {"forward", R"({"text":"hi","forward":{)" + ids + "}}", "'hi' m1 bob - - -"},
      {"forward", R"({"forward":{)" + ids + R"(,"batch_id":null,"original_ts":null},"text":""})",
       "'' m1 bob - - -"},
      {"forward", R"({"forward":{)" + ids + R"(,"original_ts":7.0},"text":"hi"})",
       "'hi' m1 bob - - 7"},
      {"forward", R"( {"forward":{)" + ids + R"(},"text":"hi"})", "plain"},
      {"forward", R"({"forward":{"original_message_id":"m1"},"text":"hi"})", "plain"},
      {"forward", R"({"forward":{)" + ids + R"(,"original_ts":"5"},"text":"hi"})", "plain"},
      {"forward", R"({"forward":{)" + ids + R"(,"original_ts":5.5},"text":"hi"})", "plain"},
      {"forward", R"({"forward":{)" + ids + R"(,"original_ts":9223372036854775808},"text":"hi"})",
       "plain"},
      {"forward", R"({"forward":{)" + ids + R"(,"batch_id":7},"text":"hi"})", "plain"},
      {"forward", R"({"forward":{)" + ids + "}}", "plain"},
      {"forward", R"({"forward":null,"text":"hi"})", "plain"},
      {"forward", R"({"forward":[],"text":"hi"})", "plain"},
      {"forward",
       R"({"forward":{"original_message_id":null,"original_sender_id":"b"},"text":"hi"})", "plain"},
      // Action cards as stored, and the marked texts they come in.
      {"card", R"({"of":"c1","items":[{"id":"y","title":"Yes"}]})", "of c1 [y Yes -]"},
      {"card", R"({"of":"c","items":[{"id":"a","title":"A","destructive":true}]})",
       "of c [a A true]"},
      {"card", R"({"of":"c","items":[{"id":"a","title":"A","destructive":null}]})", "of c [a A -]"},
      {"card", R"({"of":"c","items":[],"x":{}})", "of c"},
      {"card", R"({"of":"c"})", "refused"},
      {"card", R"({"of":"c","items":null})", "refused"},
      {"card", R"({"of":null,"items":[]})", "refused"},
      {"card", R"({"of":"c","items":{"x":{"id":"a","title":"A"}}})", "refused"},
      {"card", R"({"of":1,"items":[]})", "refused"},
      {"card", R"({"of":"c","items":[{"id":"a"}]})", "refused"},
      {"card", R"({"of":"c","items":[null]})", "refused"},
      {"card", R"({"of":"c","items":[{"id":"a","title":"A","destructive":"yes"}]})", "refused"},
      {"card", "null", "refused"},
      {"card", "[]", "refused"},
      {"marked", R"({"actions":{"of":"c1","items":[{"id":"y","title":"Yes"}]},"text":"Pick"})",
       R"(card 'Pick' {"items":[{"id":"y","title":"Yes"}],"of":"c1"} reply - report -)"},
      {"marked", R"({"actions":{},"text":"x"})", "card 'x' {} reply - report -"},
      {"marked", R"({"actions":[],"text":"x"})", "card - reply - report -"},
      {"marked", R"({actions:{},"text":"x"})", "card - reply - report -"},
      {"marked", R"({"actions":{}})", "card - reply - report -"},
      {"marked", R"({"actions":{},"text":5})", "card - reply - report -"},
      {"marked", R"({"action":{},"text":"Yes"})", "card - reply 'Yes' report -"},
      {"marked", R"({"actions":{},"action":{},"text":"t"})", "card 't' {} reply 't' report -"},
      {"marked", R"({"report":{"id":7},"text":"Reviewed"})", "card - reply - report 'Reviewed'"},
      {"marked", R"({"report":"x","text":"Reviewed"})", "card - reply - report -"},
      {"marked", R"({"actions":{},"text":"x")", "card - reply - report -"},
  };
  for (const Document& d : documents) {
    EXPECT_EQ(readers.at(d.reader)(d.text), d.read) << d.reader << ": " << d.text;
  }
}

}  // namespace
}  // namespace kandro::store
