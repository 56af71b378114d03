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

// Fetches `url` into `target`: 0 with status 200; 22 for another status (body in the error
// file, no target) or a cancelled proxy prompt (status 2); 23 with status 2 when no file can be
// made beside the target, the bytes cannot be written to it or it cannot be named; 63 when the
// body passes `maxBytes` (0: no bound); another library code on a transport or write failure
// (nothing written, an earlier target kept). On every failure `cause`, when given, says why in
// words. No HTTP handle: 0 with status 0. `observer`, when given, sees the bytes written.
int DownloadToFile(const CWString& url, const CWString& target, long& status,
                   std::int64_t maxBytes = 0, CWString* cause = nullptr,
                   DownloadObserver* observer = nullptr);
