// Tests and benchmarks verify with the test key, whose private half signs their fixtures.
#include "runtime/manifest_key.h"
#include "runtime/manifest_key_texts.h"

std::string_view ManifestPublicKeyPem() { return kTestManifestPublicKeyPem; }
