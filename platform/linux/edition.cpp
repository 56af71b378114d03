// The edition chosen by the program's entry.
#include "platform/edition.h"

namespace platform {
namespace {
Edition g_edition = Edition::Main64;
}

void SetEdition(Edition edition) { g_edition = edition; }

Edition GetEdition() { return g_edition; }

}  // namespace platform
