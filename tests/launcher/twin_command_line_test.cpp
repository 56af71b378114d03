// The twin's command line splits back into the arguments it was built from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/self_update_step.h"
#include "platform/child_process.h"

namespace {

TEST(TwinCommandLineTest, SplitGivesBackEveryArgument) {
  const std::vector<std::vector<std::wstring>> cases = {
      {L"qor12://h/launch?a=1"},
      {L"-action", L"launch", L"-url", L"https://h:8443"},
      {L"two words", L"", L"tab\there"},
      {L"quote\"inside", L"back\\slash", L"ends\\", L"\\\"both\\\\\""},
      {L"caf\u00e9", L"\u4e2d\u6587 x"},
  };
  for (const std::vector<std::wstring>& arguments : cases) {
    std::vector<wchar_t*> argv = {const_cast<wchar_t*>(L"qorlauncherl")};
    for (const std::wstring& argument : arguments) {
      argv.push_back(const_cast<wchar_t*>(argument.c_str()));
    }
    const CWString line = BuildTwinCommandLine(static_cast<int>(argv.size()), argv.data());
    std::vector<std::wstring> expected = arguments;
    expected.front().insert(0, L"--");
    EXPECT_EQ(platform::SplitArgumentText(line), expected) << CAString(line);
  }
}

}  // namespace
