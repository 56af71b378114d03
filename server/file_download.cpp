// File downloads with the error-file rule, the proxy-credentials retry and the file move.
#include "server/file_download.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "context/curl_handles.h"
#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "server/http_request.h"
#include "server/http_trace.h"
#include "server/request_authentication.h"

namespace {

constexpr size_t kCopyBlock = 4096;
constexpr size_t kTargetBuffer = 256 * 1024;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const CWString& path, const char* mode) {
  return File(std::fopen(WideToUtf8(path).c_str(), mode));
}

void RemoveFile(const CWString& path) { std::remove(WideToUtf8(path).c_str()); }

// Opens the target for the body, buffered in `buffer` (which must outlive the file); logs the
// failure.
File OpenTarget(const CWString& target, std::vector<char>& buffer) {
  File file = OpenFile(target, "wb");
  if (!file) {
    Log(1, L"Unable to open download target file for writing - %s.\n", EscapeControls(target));
  } else {
    // Packages are large: fewer, larger writes than the library's 16 KiB pieces.
    buffer.resize(kTargetBuffer);
    std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());
  }
  return file;
}

int PerformAndCheck(LauncherContext& context, long& status) {
  int result = curl_easy_perform(context.httpHandle);
  context.CheckTransferResult(result, status);
  return result;
}

}  // namespace

size_t WriteToFileCallback(char* bytes, size_t size, size_t count, void* file) {
  return std::fwrite(bytes, size, count, static_cast<std::FILE*>(file));
}

int MoveFileByCopy(const CWString& source, const CWString& destination) {
  File from = OpenFile(source, "rb");
  if (!from) return errno;
  File to = OpenFile(destination, "wb");
  if (!to) return errno;
  char block[kCopyBlock];
  for (;;) {
    const size_t got = std::fread(block, 1, sizeof(block), from.get());
    // A read error is a failed copy too: the source must not be lost.
    int error = std::ferror(from.get()) ? errno : 0;
    if (error == 0 && got != 0 && std::fwrite(block, 1, got, to.get()) < got) error = errno;
    if (error == 0 && got == 0 && std::fflush(to.get()) != 0) error = errno;
    if (error != 0) {
      Log(1, L"Copy file %s to %s - operation write failed.\n", EscapeControls(source),
          EscapeControls(destination));
      to.reset();
      RemoveFile(destination);
      return error;
    }
    if (got == 0) break;
  }
  from.reset();
  to.reset();
  RemoveFile(source);
  return 0;
}

int DownloadToFile(const CWString& url, const CWString& target, long& status) {
  status = 0;
  LauncherContext& context = GetLauncherContext();
  CURL* handle = context.httpHandle;
  if (handle == nullptr) return 0;

  CWString errorFile(target);
  errorFile += L".downloaderror";
  RemoveFile(errorFile);
  std::vector<char> buffer;
  File file = OpenTarget(target, buffer);
  if (!file) {
    status = 2;
    return CURLE_WRITE_ERROR;
  }

  curl_easy_setopt(handle, CURLOPT_URL, WideToUtf8(url).c_str());
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToFileCallback);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, file.get());
  if (context.verbose) {
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, HttpDebugCallback);
    context.trace = HttpTraceSettings{256, true};
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &context);
  }
  curl_easy_setopt(handle, CURLOPT_VERBOSE, context.verbose ? 1L : 0L);
  context.ResetTransferBuffers();
  std::memset(context.errorBuffer, 0, sizeof(context.errorBuffer));
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, context.errorBuffer);
  context.ApplyCommonOptions(url);
  {
    // Authentication sets its options; its header lines are never attached to a download.
    curl_slist* headers = nullptr;
    ApplyRequestAuthentication(context, headers);
    const CurlSlistPtr freeHeaders(headers);
  }

  int result = PerformAndCheck(context, status);
  if (result == CURLE_OK && status == 407) {
    file.reset();
    MoveFileByCopy(target, errorFile);
    RemoveFile(target);
    if (AskForProxyCredentials(context) == 2) {
      curl_easy_reset(handle);
      status = 2;
      return CURLE_HTTP_RETURNED_ERROR;
    }
    context.ResetTransferBuffers();
    context.ApplyCommonOptions();
    file = OpenTarget(target, buffer);
    if (!file) {
      status = 2;
      return CURLE_WRITE_ERROR;
    }
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, file.get());
    result = PerformAndCheck(context, status);
  }
  file.reset();
  if (result != CURLE_OK) {
    curl_easy_reset(handle);
    return result;
  }
  if (status != 200) {
    MoveFileByCopy(target, errorFile);
    RemoveFile(target);
    result = CURLE_HTTP_RETURNED_ERROR;
  } else {
    RemoveFile(errorFile);
  }
  curl_easy_reset(handle);
  return result;
}
