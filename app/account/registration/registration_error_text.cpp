#include "app/account/registration/registration_error_text.h"

#include "app/account/identity_error_text.h"

namespace kandro::account {

QString registrationErrorText(const Error& error) { return identityErrorText(error); }

}  // namespace kandro::account
