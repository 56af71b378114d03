// Downloads into files on the context's HTTP handle: the body goes to a private file beside the
// target that takes the target's name only when complete; a body with any status but 200 goes to
// "<target>.downloaderror" instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/wide_string.h"

// Sees the body of a download as it is written: Begin at the start of each attempt, then every
// byte of that attempt in order; only the last attempt's bytes can reach the target.
class DownloadObserver {
 public:
  virtual ~DownloadObserver() = default;
  virtual void Begin() = 0;
  virtual void Bytes(const char* bytes, std::size_t size) = 0;
};

// Where a download stops before its body ends, so that no server can make it run for ever.
struct DownloadBounds {
  std::int64_t maxBytes = 0;        // the most the body may hold; 0: no ceiling
  std::uint64_t keepFreeBytes = 0;  // left free where the target lies; 0: not asked
  long deadlineS = 0;               // the most the whole transfer may take; 0: only the floor
};

// Fetches `url` into `target`: 0 with status 200; 22 for another status (body in the error
// file, no target) or a cancelled proxy prompt (status 2); 23 with status 2 when no file can be
// made beside the target, the bytes cannot be written to it (a full disk), a write would leave
// less than `bounds.keepFreeBytes` free there, or it cannot be named; 63 with status 2 when the
// body passes `bounds.maxBytes`; another library code on a transport failure. Nothing of a
// failed attempt stays (an earlier target is kept). On every failure `cause`, when given, says
// why in words. No HTTP handle: 0 with status 0. `observer`, when given, sees the bytes written.
int DownloadToFile(const CWString& url, const CWString& target, long& status,
                   const DownloadBounds& bounds = {}, CWString* cause = nullptr,
                   DownloadObserver* observer = nullptr);
