// The identity connection's header moved to the account part; app code that
// still reaches the SDK below the C interface includes it here.
#pragma once

#include "sdk/client/account/identity_client.h"
