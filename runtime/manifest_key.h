// The public key that signs published manifests, package zips and files, built into the program.
#pragma once

#include <string_view>

// The key's PEM text. Each program links exactly one definition: the product's key in the
// launcher editions, the test key in tests and the benchmark; nothing at run time replaces it.
std::string_view ManifestPublicKeyPem();
