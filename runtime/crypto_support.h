// OpenSSL objects held by RAII, the error queue as text, and public keys from PEM text.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <memory>
#include <string_view>

#include "foundation/wide_string.h"

struct EvpPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct EvpPkeyCtxFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct EvpMdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, EvpPkeyCtxFree>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The texts of every pending OpenSSL error, joined without separator; empties the queue.
CWString GetCryptoErrorText();

// The public key of a SubjectPublicKeyInfo PEM text, or null after logging why.
EvpPkeyPtr LoadPublicKeyFromPem(std::string_view pem);

// A new reference to the built-in key, parsed once per process; null (logged, retried at the
// next call) when it cannot be read.
EvpPkeyPtr LoadManifestPublicKey();
