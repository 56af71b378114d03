// Whether the loaded manifest, its package zip and its files are the publisher's.
#include <string>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "platform/input_file.h"
#include "platform/text.h"
#include "runtime/runtime_manifest.h"
#include "runtime/signature_checks.h"

namespace {

// The text the publisher signed: the manifest with everything from the first "<signature>" to
// the first "</signature>" written as "<signature/>"; "" when either tag is missing.
std::wstring SignedText(const std::wstring& text) {
  static constexpr std::wstring_view kOpen = L"<signature>";
  static constexpr std::wstring_view kClose = L"</signature>";
  const size_t open = text.find(kOpen);
  const size_t close = text.find(kClose);
  if (open == std::wstring::npos || close == std::wstring::npos) return std::wstring();
  std::wstring signedText = text.substr(0, open);
  signedText.append(L"<signature/>");
  signedText.append(text, close + kClose.size());
  return signedText;
}

}  // namespace

bool RuntimeManifest::ValidateXml() {
  manifestPathWide = CWString(manifestPath);
  if (version == nullptr) {
    if (!CheckFileMd5(manifestPathWide, GetLauncherContext().expectedManifestHash)) {
      Log(10, L"Runtime zip package : %s :: hash is invalid!\n", EscapeControls(zipPackage));
      return false;
    }
    return true;
  }
  if (signatureElement == nullptr) return false;

  std::string bytes;
  if (platform::ReadWholeFile(manifestPathWide, bytes) != 0) return false;
  if (const size_t nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
  // Decoded in one piece, so a character is never split where a read happened to end.
  const std::wstring text = platform::DecodeUtf8(bytes);
  const char* signature = signatureElement->GetText();
  const CWString signatureText =
      signature != nullptr ? CWString(std::string(signature)) : CWString();
  if (!VerifyTextSignature(SignedText(text), signatureText)) {
    Log(10, L"File %s :: SHA256-RSA signature does not match!\n", EscapeControls(manifestPathWide));
    return false;
  }
  return true;
}

bool RuntimeManifest::ValidateZip() const {
  const CWString zipPath = GetZipPath();
  if (!CheckFileMd5(zipPath, fileHash)) {
    Log(10, L"Runtime zip package : %s :: hash is invalid!\n", EscapeControls(zipPackage));
    return false;
  }
  if (version == nullptr || signatureElement == nullptr) return true;
  if (!VerifyFileSignature(zipPath, rsaFileHash)) {
    Log(10, L"File %s :: signature does not match!\n", EscapeControls(zipPath));
    return false;
  }
  return true;
}

bool RuntimeManifest::ValidateFiles() const {
  if (files.empty()) return false;
  // A versioned manifest is trusted only through its signature.
  if (version != nullptr && signatureElement == nullptr) return false;
  for (const ManifestFileEntry& entry : files) {
    if (!ValidateFileEntry(entry)) return false;
  }
  return true;
}

bool RuntimeManifest::ValidateFileEntry(const ManifestFileEntry& entry) const {
  if (version == nullptr) {
    if (!CheckFileMd5(entry.path, entry.fileHash)) {
      Log(10, L"File %s :: hash is invalid!\n", EscapeControls(entry.path));
      return false;
    }
  } else if (!VerifyFileSignature(entry.path, entry.rsaFileHash)) {
    Log(10, L"File %s :: signature does not match!\n", EscapeControls(entry.path));
    return false;
  }
  return true;
}
