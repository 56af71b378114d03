// File downloads through private files, with the error-file rule, the size and free-space
// bounds and the proxy-credentials retry.
#include "server/file_download.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "context/curl_handles.h"
#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/error_text.h"
#include "foundation/log_write.h"
#include "platform/disk_space.h"
#include "platform/file_writer.h"
#include "platform/last_error.h"
#include "server/credential_masking.h"
#include "server/http_request.h"
#include "server/http_trace.h"
#include "server/request_authentication.h"

namespace {

// Packages are large: fewer, larger writes than the library's 16 KiB pieces.
constexpr size_t kWriteBlock = 256 * 1024;

constexpr int kDiskFull = 112;  // ERROR_DISK_FULL

// The folder of `path`, its final "/" kept.
CWString FolderOf(const CWString& path) { return path.Left(path.ReverseFind(L'/') + 1); }

// Where the library's write callback puts the body of one attempt.
struct DownloadSink {
  platform::FileWriter file;
  // The target's folder: its free space is asked before each write, and the target itself does
  // not exist until the download ends.
  CWString folder;
  std::string pending;  // bytes gathered for the next write
  DownloadBounds bounds;
  std::int64_t received = 0;
  int writeError = 0;  // the platform's code of a failed write
  bool tooLarge = false;
  std::uint64_t freeBytes = 0;  // what was free when a write would have passed the floor
  bool belowFloor = false;
  DownloadObserver* observer = nullptr;

  // False when writing `size` more bytes would leave less than the bound free. A free space
  // that cannot be learnt refuses nothing: a write that fills the disk reports itself.
  bool LeavesRoomFor(std::size_t size) {
    if (bounds.keepFreeBytes == 0) return true;
    std::uint64_t free = 0;
    if (platform::FreeSpaceBytes(folder, free) != 0) return true;
    if (free >= size && free - size >= bounds.keepFreeBytes) return true;
    freeBytes = free;
    return false;
  }

  // Writes the gathered bytes; false once a write has failed or would pass the floor.
  bool Flush() {
    if (writeError == 0 && !belowFloor && !pending.empty()) {
      if (!LeavesRoomFor(pending.size())) {
        belowFloor = true;
      } else if (file.Write(pending) < 0) {
        writeError = platform::LastError();
      }
    }
    pending.clear();
    return writeError == 0 && !belowFloor;
  }
};

size_t WriteToFileCallback(char* bytes, size_t size, size_t count, void* data) {
  DownloadSink& sink = *static_cast<DownloadSink*>(data);
  const size_t length = size * count;
  sink.received += static_cast<std::int64_t>(length);
  // The library checks only a declared length: a body sent without one is bounded here.
  if (sink.bounds.maxBytes > 0 && sink.received > sink.bounds.maxBytes) {
    sink.tooLarge = true;
    return 0;
  }
  if (sink.observer != nullptr) sink.observer->Bytes(bytes, length);
  sink.pending.append(bytes, length);
  if (sink.pending.size() >= kWriteBlock && !sink.Flush()) return 0;
  return length;
}

void RemoveFile(const CWString& path) { std::remove(WideToUtf8(path).c_str()); }

// The transfer options of the bounds, set after the options every transfer shares.
void ApplyBounds(CURL* handle, const DownloadBounds& bounds) {
  if (bounds.maxBytes > 0) {
    // A declared length past the bound is refused before any byte of the body.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bounds.maxBytes));
  }
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, bounds.deadlineS);
}

// Starts an attempt on a new private file beside the target; logs the failure and says why in
// `cause` (its folder and the system's words), when given.
bool OpenTarget(const CWString& target, DownloadSink& sink, CWString* cause) {
  int error = 0;
  sink.file = platform::FileWriter::CreatePrivate(target, error);
  sink.pending.clear();
  sink.received = 0;
  sink.writeError = 0;
  sink.tooLarge = false;
  sink.belowFloor = false;
  if (sink.observer != nullptr) sink.observer->Begin();
  if (error != 0) {
    Log(1, L"Unable to open download target file for writing - %s.\n", EscapeControls(target));
    if (cause != nullptr) {
      cause->Format(L"No file can be written in the folder %s: %s", FolderOf(target),
                    ErrorCodeText(error));
    }
  }
  return error == 0;
}

// Some proxies (tinyproxy) refuse a plain request, one not tunnelled, with 401 rather than 407.
// Such a reply is the proxy's own when it has no Via line: a proxy names itself there in every
// reply it forwards.
bool IsProxysOwnReply(const LauncherContext& context, CURL* handle) {
  const int type = context.proxyType;
  if (context.proxyHost.empty() ||
      (type != CURLPROXY_HTTP && type != CURLPROXY_HTTP_1_0 && type != CURLPROXY_HTTPS)) {
    return false;
  }
  const char* url = nullptr;
  curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
  // The library writes the scheme in lower case.
  if (url == nullptr || !std::string_view(url).starts_with("http://")) return false;
  curl_header* via = nullptr;
  return curl_easy_header(handle, "Via", 0, CURLH_HEADER, -1, &via) != CURLHE_OK;
}

// Why a transfer that completed with `status` gave no file.
CWString StatusCause(const LauncherContext& context, CURL* handle, long status) {
  CWString text;
  if (status == 407) {
    text = L"The proxy refused the credentials (HTTP status 407).";
  } else if (status == 401 && IsProxysOwnReply(context, handle)) {
    text = context.HasProxyCredentials() || !context.proxyHeaderAuthTokens.empty()
               ? L"The proxy refused the credentials (HTTP status 401)."
               : L"The proxy asks for credentials (HTTP status 401); none were given.";
  } else {
    text.Format(L"The transfer ended with HTTP status %d.", static_cast<int>(status));
  }
  return text;
}

int PerformAndCheck(LauncherContext& context, DownloadSink& sink, long& status) {
  int result = curl_easy_perform(context.httpHandle);
  if (!sink.Flush() && result == CURLE_OK) result = CURLE_WRITE_ERROR;
  if (sink.tooLarge) result = CURLE_FILESIZE_EXCEEDED;
  context.CheckTransferResult(result, status);
  return result;
}

// Why an attempt failed: our own write or bound first, then the library's words.
CWString FailureCause(const LauncherContext& context, const DownloadSink& sink, int result) {
  if (sink.writeError != 0) return ErrorCodeText(sink.writeError);
  CWString text;
  if (sink.belowFloor) {
    return text.Format(L"%s The download stopped to keep %llu bytes free in %s (%llu bytes free).",
                       ErrorCodeText(kDiskFull), sink.bounds.keepFreeBytes, sink.folder,
                       sink.freeBytes);
  }
  if (result == CURLE_FILESIZE_EXCEEDED) {
    constexpr const wchar_t* kTooLarge =
        L"The download is larger than %lld bytes, the most this file may hold; not kept.";
    return text.Format(kTooLarge, static_cast<long long>(sink.bounds.maxBytes));
  }
  if (context.errorBuffer[0] != '\0') {
    // The library quotes what it could not use, a proxy URL with its credentials included.
    const CWString said(Utf8ToWide(context.errorBuffer));
    return context.debugVerbose ? said : MaskUrlPassword(said);
  }
  return CWString(Utf8ToWide(curl_easy_strerror(static_cast<CURLcode>(result))));
}

int Failed(CURL* handle, const CWString& target, int result, const CWString& why, CWString* cause) {
  Log(1, L"Download to %s failed (%d): %s\n", EscapeControls(target), result, EscapeControls(why));
  if (cause != nullptr) *cause = why;
  curl_easy_reset(handle);
  return result;
}

}  // namespace

int DownloadToFile(const CWString& url, const CWString& target, long& status,
                   const DownloadBounds& bounds, CWString* cause, DownloadObserver* observer) {
  status = 0;
  LauncherContext& context = GetLauncherContext();
  CURL* handle = context.httpHandle;
  if (handle == nullptr) return 0;

  CWString errorFile(target);
  errorFile += L".downloaderror";
  const CWString errorName = errorFile.substr(errorFile.ReverseFind(L'/') + 1);
  RemoveFile(errorFile);
  DownloadSink sink;
  sink.folder = FolderOf(target);
  sink.bounds = bounds;
  sink.observer = observer;
  if (!OpenTarget(target, sink, cause)) {
    status = 2;
    return CURLE_WRITE_ERROR;
  }

  curl_easy_setopt(handle, CURLOPT_URL, WideToUtf8(url).c_str());
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToFileCallback);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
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
  ApplyBounds(handle, bounds);
  {
    // Authentication sets its options; its header lines are never attached to a download.
    curl_slist* headers = nullptr;
    ApplyRequestAuthentication(context, headers, url);
    const CurlSlistPtr freeHeaders(headers);
  }

  int result = PerformAndCheck(context, sink, status);
  if (result == CURLE_OK && status == 407) {
    sink.file.PublishAs(errorName);
    RemoveFile(target);
    if (AskForProxyCredentials(context) == 2) {
      curl_easy_reset(handle);
      status = 2;
      if (cause != nullptr)
        *cause = L"The proxy asks for credentials (HTTP status 407); none were given.";
      return CURLE_HTTP_RETURNED_ERROR;
    }
    context.ResetTransferBuffers();
    context.ApplyCommonOptions();
    ApplyBounds(handle, bounds);
    if (!OpenTarget(target, sink, cause)) {
      status = 2;
      return CURLE_WRITE_ERROR;
    }
    result = PerformAndCheck(context, sink, status);
  }
  if (result != CURLE_OK) {
    // Nothing half-written stays, and a disk filled by the transfer is freed at once.
    sink.file.Discard();
    // A target that could not take the bytes (a full disk), or a body past a bound, is a
    // local failure, not the server's: the run ends with it.
    if (sink.writeError != 0 || sink.belowFloor || result == CURLE_FILESIZE_EXCEEDED) status = 2;
    return Failed(handle, target, result, FailureCause(context, sink, result), cause);
  }
  if (status != 200) {
    sink.file.PublishAs(errorName);
    RemoveFile(target);
    if (cause != nullptr) *cause = StatusCause(context, handle, status);
    result = CURLE_HTTP_RETURNED_ERROR;
  } else if (const int error = sink.file.Publish()) {
    status = 2;
    return Failed(handle, target, CURLE_WRITE_ERROR, ErrorCodeText(error), cause);
  } else {
    RemoveFile(errorFile);
  }
  curl_easy_reset(handle);
  return result;
}
