// The folders the cache cleanup refuses: the root, the user's folders and every folder above
// them, compared by whole components.
#include "runtime/cache_folder_check.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/text.h"

namespace {

TEST(CacheFolderCheckTest, FoldersThatAreOrHoldTheUsersFoldersAreRefused) {
  const std::vector<UserFolder> user = {{L"the home folder", L"/home/u"},
                                        {L"the Documents folder", L"/home/u/Papers"},
                                        {L"the temporary folder", L"/tmp"}};
  const struct {
    const wchar_t* folder;
    const wchar_t* refusal;
  } cases[] = {
      {L"/", L"it is the root folder"},
      {L"/home", L"it holds the home folder (/home/u)"},
      {L"/home/u", L"it is the home folder"},
      {L"/home/u/Papers", L"it is the Documents folder"},
      // Names are the file system's: another case is another folder.
      {L"/HOME/U", L""},
      {L"/home/u/papers", L""},
      {L"/tmp", L"it is the temporary folder"},
      // Folders of the launcher's own, inside the user's or beside them.
      {L"/home/u/.qorc-webcache", L""},
      {L"/home/u/Papers/qor-cache", L""},
      {L"/home/u2", L""},
      {L"/tmp/cache", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanupFolderRefusal(c.folder, user), CWString(c.refusal))
        << platform::EncodeUtf8(c.folder);
  }
}

}  // namespace
