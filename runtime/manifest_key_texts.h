// The PEM texts of the product's and the test key, generated from their files at build time.
#pragma once

extern const char kProductionManifestPublicKeyPem[];
extern const char kTestManifestPublicKeyPem[];
