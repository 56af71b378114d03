// The OpenSSL error queue as text, and public keys from PEM text.
#pragma once

#include <string_view>

#include "foundation/openssl_handles.h"
#include "foundation/wide_string.h"

// The texts of every pending OpenSSL error, joined without separator; empties the queue.
CWString GetCryptoErrorText();

// The public key of a SubjectPublicKeyInfo PEM text, or null after logging why.
PkeyPtr LoadPublicKeyFromPem(std::string_view pem);

// A new reference to the built-in key, parsed once per process; null (logged, retried at the
// next call) when it cannot be read.
PkeyPtr LoadManifestPublicKey();
