// Platform strings, the ARM64 rule and server-version questions.
#include "link/platforms.h"

#include <cstdint>
#include <utility>

#include "context/launcher_context.h"
#include "foundation/log_write.h"
#include "link/install_settings.h"
#include "platform/edition.h"
#include "platform/system_facts.h"

namespace {

constexpr std::uint16_t kMachineArm64 = 0xAA64;

bool IsCompat32() { return platform::GetEdition() == platform::Edition::Compat32; }

// True when ARM64 packages are forced; logs the decision (not logged off ARM64).
bool ArmPackagesForced(LauncherContext& context, const wchar_t* notActiveMessage) {
  // Off ARM64, nothing is read or logged. The setting is read as signed, so 0 and any value of
  // 0x80000000 or more leave the packages unforced.
  if (!context.IsRunningOnArm()) return false;
  if (static_cast<std::int32_t>(ReadLauncherDword("QORForceArmPackageUse", 0)) < 1) {
    Log(10, L"%s", notActiveMessage);
    return false;
  }
  Log(1, L"Running on ARM64 -> forcing platform linux-arm64\n");
  return true;
}

// The ARM64 rule's closing line, for both choices.
void LogPlatformChoice(const LauncherContext& context, const CWString& given,
                       const CWString& used) {
  // Reads the cached flag directly; ArmPackagesForced has already called IsRunningOnArm, which
  // fills it.
  if (context.runningOnArm) Log(10, L"Default platform %s -> using platform %s\n", given, used);
}

}  // namespace

bool LauncherContext::IsRunningOnArm() {
  // The first call queries the machine and caches the answer, false included when the machine is
  // unknown; every call logs at level 10.
  if (armChecked) {
    Log(10, L"IsRunningOnArm %d (cached)\n", runningOnArm ? 1 : 0);
    return runningOnArm;
  }
  const platform::MachineInfo machine = platform::QueryMachine();
  runningOnArm = machine.known && machine.nativeMachine == kMachineArm64;
  armChecked = true;
  if (machine.known) {
    Log(10, L"IsRunningOnArm check %d  Wow64Process2[%d : %d].\n", runningOnArm ? 1 : 0,
        static_cast<int>(machine.processMachine), static_cast<int>(machine.nativeMachine));
  } else {
    Log(10, L"IsRunningOnArm check %d\n", runningOnArm ? 1 : 0);
  }
  return runningOnArm;
}

void InitPlatforms(LauncherContext& context) {
  CWString clientPlatform = L"linux-x64";
  // The file name is set before SetLauncherPlatform, whose ARM64 override must replace it. A
  // compat32 edition picks by whether the system is 64-bit.
  context.launcherFileName = L"qorlauncher64";
  if (IsCompat32()) {
    const bool on64 = platform::Is32BitEditionOn64BitSystem();
    clientPlatform = on64 ? L"linux-x64" : L"linux-ia32";
    context.launcherFileName = on64 ? L"qorlauncherl64" : L"qorlauncherl";
  }
  // The launcher platform is always given as "linux-all"; only the ARM64 rule changes it.
  SetLauncherPlatform(context, L"linux-all");
  SetClientPlatform(context, clientPlatform);
}

void SetLauncherPlatform(LauncherContext& context, const CWString& platform) {
  context.launcherPlatform = platform;
  // Both setters read the setting and log on their own, so one run on ARM64 logs the decision
  // twice.
  if (ArmPackagesForced(
          context, L"QORForceArmPackageUse not active - use default Launcher package name.\n")) {
    context.launcherPlatform = L"linux-arm64";
    // On forced ARM64, the launcher file becomes "qorlauncherl" in a compat32 edition and
    // "qorlauncher" otherwise.
    context.launcherFileName = IsCompat32() ? L"qorlauncherl" : L"qorlauncher";
  }
  LogPlatformChoice(context, platform, context.launcherPlatform);
}

void SetClientPlatform(LauncherContext& context, const CWString& platform) {
  context.clientPlatform = platform;
  if (ArmPackagesForced(
          context, L"QORForceArmPackageUse not active - user default client package name.\n")) {
    context.clientPlatform = L"linux-arm64";
  }
  LogPlatformChoice(context, platform, context.clientPlatform);
}

void SetRequiredLauncherVersion(LauncherContext& context, VersionNumber version) {
  context.requiredLauncherVersion = std::move(version);
}
