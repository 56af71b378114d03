// Invariants of a command line pre-scanned and parsed into a fresh context.
#include <curl/curl.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "context/launcher_context.h"
#include "foundation/bracket_list.h"
#include "foundation/environment_helpers.h"
#include "foundation/log_write.h"
#include "launcher/command_line_parse.h"
#include "platform/child_process.h"
#include "platform/text.h"
#include "server/credential_masking.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/null_stream.h"

namespace {

// Bounds how many arguments one input can produce, however many NULs it holds.
constexpr size_t kMaxArguments = 32;

// Each NUL ends one argument and the bytes after the last NUL form the final one, so "a\0" gives
// "a" and an empty argument, and empty input gives one empty argument; bytes beyond the 32nd
// argument are dropped.
std::vector<std::wstring> SplitAtNul(std::string_view bytes) {
  std::vector<std::wstring> arguments;
  while (arguments.size() < kMaxArguments) {
    const size_t nul = bytes.find('\0');
    arguments.push_back(platform::DecodeUtf8(bytes.substr(0, nul)));
    if (nul == std::string_view::npos) break;
    bytes.remove_prefix(nul + 1);
  }
  return arguments;
}

// Accepts the codes from ERROR_NONE to ERROR_PROFILEID, the curl and credentials codes, and the
// proxy-setting range; any other code means parsing ended some other way.
bool ExpectedResult(int result) {
  return (result >= ERROR_NONE && result <= ERROR_PROFILEID) || result == ERROR_CURL ||
         result == ERROR_CREDENTIALS_NEEDED ||
         (result >= ERROR_PROXYHOST_INVALID && result <= ERROR_PROXYHEADERAUTH_INVALID);
}

// The tokens kept for a header option must equal the bracket-list split of its text, each
// non-empty and without brackets.
void CheckTokens(const CWString& text, const std::vector<CAString>& tokens) {
  const std::vector<std::string> items = SplitBracketList(WideToUtf8(text));
  FUZZ_CHECK(tokens.size() == items.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    FUZZ_CHECK(tokens[i] == items[i]);
    FUZZ_CHECK(!tokens[i].empty());
    FUZZ_CHECK(tokens[i].find_first_of("[]") == std::string::npos);
    // A line break would end the header line and start another.
    FUZZ_CHECK(tokens[i].find_first_of("\r\n") == std::string::npos);
    const CAString once = MaskHeaderToken(tokens[i]);
    // Masking a masked token again must change nothing.
    FUZZ_CHECK(MaskHeaderToken(once) == once);
  }
}

}  // namespace

void FuzzCommandLine(const std::uint8_t* data, std::size_t size) {
  // The library's global state is started once; every context makes its own handle.
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  const std::vector<std::wstring> arguments =
      SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
  // The program name goes first so the fuzzed arguments start at argv[1]. argv points into
  // storage, which must not be resized or destroyed before parsing ends.
  std::vector<std::wstring> storage = {L"qorlauncher"};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<wchar_t*> argv;
  for (std::wstring& argument : storage) argv.push_back(argument.data());
  // A trailing null as in a real argv; argc does not count it.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  const int level = g_LogWrite.level;
  g_LogWrite.level = 0;
  LauncherContext context;
  // The context takes its HTTP state from the once-only global start.
  context.httpInitialised = started;
  int result = 0;
  {
    // A console prompt reads nothing and shows nothing.
    NullStream input(STDIN_FILENO);
    NullStream output(STDOUT_FILENO);
    // The pre-scan runs first over the same argv that ParseCommandLine then reads.
    context.PreScanCommandLine(argc, argv.data());
    result = ParseCommandLine(context, argc, argv.data());
  }
  g_LogWrite.level = level;
  // The client's variables are set for the processes a run starts; none of the next input's.
  SetEnvString(L"QOR_PROXY", L"");
  SetEnvString(L"QOR_PROXY_HEADERAUTH", L"");

  FUZZ_CHECK(ExpectedResult(result));
  // ERROR_ACTION must leave no action chosen.
  if (result == ERROR_ACTION) FUZZ_CHECK(context.action == ACTION_NONE);
  // Splitting the extra URL parameters must give back exactly the fuzzed arguments, without the
  // program name.
  FUZZ_CHECK(platform::SplitArgumentText(context.urlExtraParams) == arguments);
  CheckTokens(context.headerAuthText, context.headerAuthTokens);
  CheckTokens(context.proxyHeaderAuthText, context.proxyHeaderAuthTokens);
  FUZZ_CHECK(context.apiKey.find_first_of(L"\r\n") == CWString::npos);
}
