// Downloads into files (through C stdio) on the context's HTTP handle; a body with any status
// but 200 goes to "<target>.downloaderror" instead of the target.
#pragma once

#include <cstddef>
#include <cstdio>

#include "foundation/wide_string.h"

// Fetches `url` into `target`: 0 with status 200; 22 for another status (body in the error
// file, no target) or a cancelled proxy prompt (status 2); 23 with status 2 when the target
// cannot be opened; another library code on a transport failure (partial target kept). No HTTP
// handle: 0 with status 0.
int DownloadToFile(const CWString& url, const CWString& target, long& status);

// The library's write callback for downloads: the items the block write put into `file`.
size_t WriteToFileCallback(char* bytes, size_t size, size_t count, void* file);

// Moves `source` to `destination` by copying and deleting the source; 0, or the error number of
// the failed open, read or write (a failed copy removes the destination and keeps the source).
int MoveFileByCopy(const CWString& source, const CWString& destination);
