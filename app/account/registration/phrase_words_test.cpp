#include "app/account/registration/phrase_words.h"

#include <gtest/gtest.h>

#include "app/account/registration/phrase_field_model.h"
#include "app/client/identity_service.h"

namespace kandro::account {
namespace {

const QStringList kWords = {"abandon", "ability", "able",   "about", "above",
                            "absent",  "act",     "action", "actor", "zoo"};

TEST(PhraseSuggestions, OfferUpToThreeLongerListWords) {
  const std::pair<QString, QStringList> cases[] = {
      {"ab", {"abandon", "ability", "able"}},
      {"AB", {"abandon", "ability", "able"}},
      {"a", {}},
      {"ab ", {}},
      {"", {}},
      {"act", {"action", "actor"}},  // never the fragment itself
      {"zoo", {}},
      {"abandon  zo", {"zoo"}},
      {"one\tab", {}},  // only blanks separate the pieces here
      {"one two ab", {"abandon", "ability", "able"}},
  };
  for (const auto& [text, offered] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(phraseSuggestions(text, kWords), offered);
  }
}

TEST(PhraseSuggestions, AcceptingReplacesTheFragmentAndAddsABlankUntilEightWords) {
  EXPECT_EQ(acceptSuggestion("one  two AB", "abandon"), "one two abandon ");
  EXPECT_EQ(acceptSuggestion("a b c d e f g ab", "abandon"), "a b c d e f g abandon");
  EXPECT_EQ(acceptSuggestion("", "abandon"), "abandon ");
}

TEST(PhraseCheck, IgnoresCaseAndWhiteSpaceButNotOrder) {
  const QString phrase = "alpha bravo charlie delta echo foxtrot golf hotel";
  const std::pair<QString, bool> cases[] = {
      {"ALPHA Bravo charlie delta echo foxtrot golf hotel", true},
      {"  alpha\tbravo\n\ncharlie  delta echo foxtrot golf hotel \n", true},
      {"bravo alpha charlie delta echo foxtrot golf hotel", false},
      {"alpha bravo charlie delta echo foxtrot golf", false},
  };
  for (const auto& [typed, match] : cases) {
    SCOPED_TRACE(typed.toStdString());
    EXPECT_EQ(phrasesMatch(typed, phrase), match);
  }
  // The stored phrase is normalised the same way.
  EXPECT_TRUE(phrasesMatch(phrase, "Alpha  bravo\tcharlie delta echo foxtrot golf HOTEL "));
  EXPECT_EQ(whitespaceWords("one\ttwo\nthree  four").size(), 4);
}

TEST(PhraseFieldModel, UsesTheSdkWordList) {
  ASSERT_EQ(app::IdentityService::recoveryPhraseWords().size(), 2048);
  PhraseFieldModel field;
  field.setText("zo");
  EXPECT_EQ(field.suggestions(), (QStringList{"zone", "zoo"}));
  EXPECT_EQ(field.accept("zoo"), "zoo ");
  field.setText("one two\tthree");
  EXPECT_EQ(field.wordCount(), 3);
}

}  // namespace
}  // namespace kandro::account
