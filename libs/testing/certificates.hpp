// Throw-away certificate identities for tests of certificate protection: a
// fresh RSA key and a self-signed certificate valid for an hour.
#pragma once

#include <string>

namespace quillery::testing {

struct Identity {
    std::string certificate; // DER
    std::string key;         // DER private key
};

Identity make_identity(const char* common_name, long serial);

} // namespace quillery::testing
