// Reading a manifest: its XML, its sections, the package for this platform, its folders, launch
// program and file entries.
#include <cstddef>
#include <optional>
#include <string>

#include "context/launcher_context.h"
#include "foundation/contained_path.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "platform/console.h"
#include "platform/input_file.h"
#include "runtime/runtime_manifest.h"
#include "runtime/xml_elements.h"

namespace {

using tinyxml2::XMLElement;

// The native client's program when the package names none.
constexpr wchar_t kDefaultLaunchName[] = L"qorc";

// The loader's code: 0, 3 not opened or larger than the limit (`tooLarge` set), 5 not read,
// 13 empty or blank, else tinyxml2's parse code.
int ParseFile(const std::wstring& path, tinyxml2::XMLDocument& document, bool& tooLarge) {
  tooLarge = false;
  platform::InputFile file;
  if (file.Open(path) != 0) return tinyxml2::XML_ERROR_FILE_NOT_FOUND;
  std::string bytes;
  // Reads 64 KiB blocks into one string until a read yields no bytes; the block itself sits on the
  // stack.
  std::byte block[65536];
  for (;;) {
    std::size_t got = 0;
    if (file.Read(block, got) != 0) return tinyxml2::XML_ERROR_FILE_READ_ERROR;
    if (got == 0) break;
    bytes.append(reinterpret_cast<const char*>(block), got);
    // The limit is checked after each append, so up to one block past kManifestSizeLimit is held
    // before stopping, and a file of exactly the limit passes; only the flag tells too large from
    // not opened.
    if (bytes.size() > kManifestSizeLimit) {
      tooLarge = true;
      return tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    }
  }
  // A file of zero bytes or of whitespace only makes tinyxml2 return XML_ERROR_EMPTY_DOCUMENT, the
  // "empty or blank" case.
  return document.Parse(bytes.data(), bytes.size());
}

// Why the file could not be parsed, from the loader's code.
CWString ParseFailure(const std::wstring& path, int code, bool tooLarge,
                      const tinyxml2::XMLDocument& document) {
  CWString why;
  if (tooLarge) {
    why.Format(L"Larger than %d bytes, not read", static_cast<int>(kManifestSizeLimit));
  } else if (code == tinyxml2::XML_ERROR_FILE_NOT_FOUND) {
    why = L"Not opened";
  } else if (code == tinyxml2::XML_ERROR_FILE_READ_ERROR) {
    why = L"Not read";
  } else if (code == tinyxml2::XML_ERROR_EMPTY_DOCUMENT) {
    why = L"Empty";
  } else {
    why = L"Not well-formed XML - " + EscapeControls(CWString(std::string(document.ErrorStr())));
  }
  CWString text;
  text.Format(L"Xml %s.  %s", EscapeControls(path), why);
  return text;
}

// The attribute's text converted from UTF-8; "" when absent.
CWString AttributeText(const XMLElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value != nullptr ? CWString(std::string(value)) : CWString();
}

XMLElement* FirstWithAttributeNoCase(const std::vector<XMLElement*>& elements,
                                     const char* attribute, std::string_view wanted) {
  for (XMLElement* element : elements) {
    const char* value = element->Attribute(attribute);
    // The first element in document order whose attribute equals `wanted` ignoring ASCII case
    // wins; elements lacking the attribute are passed over.
    if (value != nullptr && EqualsAsciiNoCase(value, wanted)) return element;
  }
  return nullptr;
}

// A copy of the attribute's text, which outlives the document; none when absent.
std::optional<std::string> OwnedAttribute(const XMLElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// An attribute's text as the manifest wrote it, "" when absent.
std::string_view RawAttribute(const XMLElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value != nullptr ? value : "";
}

// Used for both the cache and the config folder: with zipPackage "p.zip" the result ends in
// "p.zip-cache/", so file names can be appended directly.
CWString PackageFolder(CWString base, const CWString& zipPackage) {
  base.AddTrailingSeparator();
  base.append(zipPackage);
  base.append(L"-cache/");
  return base;
}

}  // namespace

int RuntimeManifest::Load(const std::wstring& path) {
  LauncherContext& context = GetLauncherContext();
  // Each field that a previous load may have set and that this load may not reach is cleared
  // first: entries, kept check outcomes, the package flag and the failure text.
  files.clear();
  manifestPath = WideToUtf8(path);
  lastCheck_.clear();
  hasPackage_ = false;
  loadFailure_.clear();

  // Held only while the load reads it: with many entries it is larger than all they keep.
  tinyxml2::XMLDocument document;
  bool tooLarge = false;
  loadResult = ParseFile(path, document, tooLarge);
  // The reason is stored before either branch, so callers can read it after a failed load in
  // verbose or quiet mode; only a size refusal is also logged at level 1.
  if (loadResult != 0) loadFailure_ = ParseFailure(path, loadResult, tooLarge, document);
  if (context.verbose && loadResult != 0) {
    CAString line;
    line.Format("Error: %i\n", loadResult);
    platform::WriteStdout(line);
    if (tooLarge) Log(1, L"%s\n", loadFailure_);
    Reset();
    return loadResult;
  }
  Log(10, L"Load xml %s.  Result %d\n", EscapeControls(path), loadResult);
  if (loadResult != 0) {
    Log(10, L"XML failed consistency check (%s -> %d)\n", EscapeControls(path), loadResult);
    if (tooLarge) Log(1, L"%s\n", loadFailure_);
    Reset();
    return loadResult;
  }

  // Formats the message with the escaped path and logs it, then trims the right end of the stored
  // copy, resets, and gives Load its 1.
  const auto malformed = [&](const wchar_t* format) {
    loadFailure_.Format(format, EscapeControls(path));
    Log(1, L"%s", loadFailure_);
    loadFailure_.TrimRight();
    Reset();
    return 1;
  };
  // Only the first child element can be the root, and its name is compared ignoring ASCII case, so
  // "QorManifest" passes.
  XMLElement* root = document.FirstChildElement();
  if (root == nullptr || !EqualsAsciiNoCase(root->Name(), "qormanifest")) {
    return malformed(L"Xml %s.  Malformed - no qormanifest section\n");
  }
  // Copied because the document dies when Load returns; the checks go by whether version is
  // present (MD5 when absent, signatures when present), not by its text.
  version = OwnedAttribute(root, "version");
  signatureAttribute = OwnedAttribute(root, "signature");

  XMLElement* platformMap = FirstChildElementNoCase(root, "platformpackagemap");
  if (platformMap == nullptr) {
    return malformed(L"Xml %s.  Malformed - no platformpackagemap section\n");
  }
  const std::vector<XMLElement*> plats = ChildElementsNoCase(platformMap, "plat");
  platCount = plats.size();
  if (plats.empty()) {
    return malformed(
        L"Xml %s.  Malformed - platformpackagemap section does not have plat elements\n");
  }
  // launcherMode picks the launcher's or the client's platform and package fields of the context;
  // when no plat matches, the package field keeps whatever it held before.
  CWString& wantedPackage = launcherMode ? context.launcherPackage : context.clientPackage;
  const std::string wantedPlatform =
      WideToUtf8(launcherMode ? context.launcherPlatform : context.clientPlatform);
  if (const XMLElement* plat = FirstWithAttributeNoCase(plats, "platstring", wantedPlatform)) {
    wantedPackage = AttributeText(plat, "package");
  }

  XMLElement* packageList = FirstChildElementNoCase(root, "packagelist");
  if (packageList == nullptr) {
    return malformed(L"Xml %s.  Malformed - packagelist section missing\n");
  }
  // Set once the three required sections exist, before any package is matched; a manifest without
  // the wanted package still returns 0 with hasPackage_ false.
  loaded_ = true;
  signature.reset();
  if (const XMLElement* element = FirstChildElementNoCase(root, "signature")) {
    const char* text = element->GetText();
    // An empty signature element gives an empty string rather than none, so it still counts as
    // present wherever presence is tested.
    signature = text != nullptr ? text : "";
  }
  const std::vector<XMLElement*> packages = ChildElementsNoCase(packageList, "package");
  packageCount = packages.size();
  XMLElement* package = FirstWithAttributeNoCase(packages, "name", WideToUtf8(wantedPackage));
  if (package == nullptr) {
    Log(1, L"XML completed consistency check (%d).\n", 0);
    return 0;
  }

  return TakePackage(package, path);
}

// Runs only after Load matched a package: the paths are checked first, then the fields are set,
// then file entries lacking a needed hash are dropped.
int RuntimeManifest::TakePackage(tinyxml2::XMLElement* package, const std::wstring& path) {
  const LauncherContext& context = GetLauncherContext();
  // Every path the package names is checked before anything of it is kept, so a refused
  // manifest leaves the previous package's fields.
  const auto refuse = [&](const char* written) {
    loadFailure_.Format(L"Xml %s.  Malformed - unsafe path %s", EscapeControls(path),
                        EscapeControls(CWString(std::string(written))));
    Log(1, L"%s\n", loadFailure_);
    files.clear();
    Reset();
    return 1;
  };
  CWString zip = AttributeText(package, "zippackage");
  // An empty zippackage skips the path check here and is refused further down, after the package's
  // fields have been written.
  if (!zip.empty() && !MakeContainedRelativePath(zip)) {
    return refuse(package->Attribute("zippackage"));
  }

  CWString launchName;
  // In launcher mode a preset name overrides launchinfo and is not path-checked; a launchinfo
  // without a name leaves the name empty, and only a package with no launchinfo gets the default.
  if (launcherMode && !presetLaunchName.empty()) {
    launchName = CWString(presetLaunchName);
  } else if (const XMLElement* launchInfo = FirstChildElementNoCase(package, "launchinfo")) {
    launchName = AttributeText(launchInfo, "name");
    if (!launchName.empty() && !MakeContainedRelativePath(launchName)) {
      return refuse(launchInfo->Attribute("name"));
    }
  } else {
    launchName = kDefaultLaunchName;
  }

  // The entries are made as their paths are checked, so nothing stands beside them but the
  // document; a refusal drops them.
  const std::vector<XMLElement*> fileElements = ChildElementsNoCase(package, "file");
  std::vector<ManifestFileEntry> entries;
  entries.reserve(fileElements.size());
  for (const XMLElement* element : fileElements) {
    const char* written = element->Attribute("file");
    // A default entry holds the place, so entries stays index-aligned with fileElements for the
    // filtering pass below.
    if (written == nullptr) {
      entries.emplace_back();
      continue;
    }
    CWString relative = CWString(std::string(written));
    if (!MakeContainedRelativePath(relative)) return refuse(written);
    entries.emplace_back(relative, RawAttribute(element, "filehash"),
                         RawAttribute(element, "rsafilehash"), RawAttribute(element, "id"));
  }

  packageName = AttributeText(package, "name");
  zipPackage = zip;
  fileHash = AttributeText(package, "filehash");
  rsaFileHash = AttributeText(package, "rsafilehash");
  launchExeName = launchName;
  // Each folder is its base followed by "<zippackage>-cache/": cacheFolder under the storage
  // folder, configFolder under the config storage folder.
  cacheFolder = PackageFolder(context.GetStorageFolder(), zipPackage);
  configFolder = PackageFolder(context.configStorageFolder, zipPackage);
  // Unlike an unsafe path, this refusal comes after the fields are written, and hasPackage_ stays
  // false.
  if (zipPackage.empty()) {
    loadFailure_.Format(L"Xml %s.  Package %s - missing  zippackage attribute",
                        EscapeControls(path), EscapeControls(packageName));
    Log(1, L"%s\n", loadFailure_);
    Reset();
    return 1;
  }
  hasPackage_ = true;

  // With a version but no signature, neither filehash nor rsafilehash is required below; without a
  // version only filehash is, and with both only rsafilehash is.
  const bool signedFiles = version && signature;
  files = std::move(entries);
  std::size_t kept = 0;
  for (size_t i = 0; i < fileElements.size(); ++i) {
    const XMLElement* element = fileElements[i];
    if (element->Attribute("file") == nullptr) {
      Log(1, L"Xml %s.  File entry missing file attribute (skipping)\n", EscapeControls(path));
      continue;
    }
    ManifestFileEntry& entry = files[i];
    if (!version && RawAttribute(element, "filehash").empty()) {
      Log(1, L"Xml %s.  File %s missing filehash attribute (skipping)\n", EscapeControls(path),
          EscapeControls(AttributeText(element, "file")));
      continue;
    }
    if (signedFiles && RawAttribute(element, "rsafilehash").empty()) {
      Log(1, L"Xml %s.  File %s missing rsafilehash attribute (skipping)\n", EscapeControls(path),
          EscapeControls(AttributeText(element, "file")));
      continue;
    }
    // Kept entries move down in place and kept never exceeds i, so nothing is read after being
    // overwritten: with entry 1 lacking its hash, entry 2 moves to slot 1 and files is cut to two.
    if (kept != i) files[kept] = std::move(entry);
    ++kept;
  }
  files.resize(kept);
  // Returns 0 even when every file entry was skipped.
  Log(1, L"XML completed consistency check (%d).\n", 0);
  return 0;
}
