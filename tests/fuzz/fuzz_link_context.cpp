// Invariants of a launch link filling the launcher context.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "context/launcher_context.h"
#include "foundation/contained_path.h"
#include "foundation/log_write.h"
#include "link/link_masking.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// Standard output goes to /dev/null for the scope: an accepted link prints its summary.
class SilencedStdout {
 public:
  SilencedStdout() : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
  ~SilencedStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
  }
  SilencedStdout(const SilencedStdout&) = delete;
  SilencedStdout& operator=(const SilencedStdout&) = delete;

 private:
  int saved_;
};

}  // namespace

void FuzzLinkContext(const std::uint8_t* data, std::size_t size) {
  const CWString link(Utf8ViewToWide(reinterpret_cast<const char*>(data), size));
  const int level = g_LogWrite.level;
  g_LogWrite.level = 0;
  LauncherContext context;
  // The first byte also decides whether this run is a child launch.
  context.childLaunch = size > 0 && (data[0] & 1) != 0;
  bool accepted = false;
  {
    SilencedStdout silenced;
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
