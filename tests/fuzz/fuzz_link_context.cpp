// Invariants of a launch link filling the launcher context.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "context/launcher_context.h"
#include "foundation/contained_path.h"
#include "foundation/log_write.h"
#include "link/link_masking.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/null_stream.h"

void FuzzLinkContext(const std::uint8_t* data, std::size_t size) {
  const CWString link(Utf8ViewToWide(reinterpret_cast<const char*>(data), size));
  const int level = g_LogWrite.level;
  g_LogWrite.level = 0;
  LauncherContext context;
  // The first byte also decides whether this run is a child launch.
  context.childLaunch = size > 0 && (data[0] & 1) != 0;
  bool accepted = false;
  {
    // An accepted link prints its summary.
    NullStream silenced(STDOUT_FILENO);
    accepted = context.ParseProtocolUrl(link);
  }
  g_LogWrite.level = level;
  if (accepted && context.action == ACTION_URL_LAUNCH &&
      !(context.runtime.empty() || IsPlainFileName(context.runtime))) {
    std::fprintf(stderr, "fuzz invariant broken: accepted launch with runtime outside the cache\n");
    std::abort();
  }
  if (MaskLinkSecrets(link, true) != link) {
    std::fprintf(stderr, "fuzz invariant broken: debug verbose changed the link\n");
    std::abort();
  }
  MaskLinkSecrets(link, false);
}
