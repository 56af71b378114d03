// OpenSSL error texts and the built-in public key.
#include "runtime/crypto_support.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <mutex>
#include <string>

#include "foundation/log_write.h"
#include "runtime/manifest_key.h"

CWString GetCryptoErrorText() {
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof(buffer));
    text.append(buffer);
  }
  return CWString(text);
}

PkeyPtr LoadPublicKeyFromPem(std::string_view pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) {
    Log(1, L"Failed to create key BIO - %s\n", GetCryptoErrorText());
    return nullptr;
  }
  PkeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) Log(1, L"Failed to create RSA - %s\n", GetCryptoErrorText());
  return key;
}

PkeyPtr LoadManifestPublicKey() {
  // Decoding the PEM costs far more than a verification, so it is done once. Never freed:
  // OpenSSL's own exit clean-up may run before static destructors would.
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  static EVP_PKEY* parsed = nullptr;
  if (parsed == nullptr) parsed = LoadPublicKeyFromPem(ManifestPublicKeyPem()).release();
  if (parsed == nullptr || EVP_PKEY_up_ref(parsed) != 1) return nullptr;
  return PkeyPtr(parsed);
}
