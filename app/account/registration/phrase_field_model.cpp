#include "app/account/registration/phrase_field_model.h"

#include "app/account/registration/phrase_words.h"
#include "app/client/identity_service.h"

namespace kandro::account {

PhraseFieldModel::PhraseFieldModel(QObject* parent)
    : QObject(parent), words_(app::IdentityService::recoveryPhraseWords()) {}

void PhraseFieldModel::setText(const QString& v) {
  if (text_ == v) return;
  text_ = v;
  emit textChanged();
}

QStringList PhraseFieldModel::suggestions() const { return phraseSuggestions(text_, words_); }

int PhraseFieldModel::wordCount() const { return static_cast<int>(whitespaceWords(text_).size()); }

QString PhraseFieldModel::accept(const QString& word) const {
  return acceptSuggestion(text_, word);
}

}  // namespace kandro::account
