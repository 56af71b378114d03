// Seam until request authentication lands.
#include "server/request_authentication.h"

void ApplyRequestAuthentication(LauncherContext&, curl_slist*&) {}
