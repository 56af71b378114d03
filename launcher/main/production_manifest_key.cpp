// The released launcher verifies with the product's key only.
#include "runtime/manifest_key.h"
#include "runtime/manifest_key_texts.h"

std::string_view ManifestPublicKeyPem() { return kProductionManifestPublicKeyPem; }
