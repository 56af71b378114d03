// The node chooser in process: the not-selected event goes out only for a run given a link, and
// never for a launch reply's chooser.
#include "session/chooser_lists.h"

#include <string>

#include "tests/server/http_fixture.h"

namespace qortest {
namespace {

class ChooserListsTest : public HttpFixtureTest {
 protected:
  void SetUp() override {
    HttpFixtureTest::SetUp();
    LauncherContext& context = Context();
    context.serverScheme = L"http";
    context.serverHost = L"127.0.0.1";
    context.serverPort = CWString(std::to_wstring(server_.HttpPort()));
    context.selectionProfileId = L"P";
    context.configStorageFolder = CWString(box_.tmp + "/config/");
    context.binaryStorageFolder = CWString(box_.tmp + "/binary/");
  }

  // A fresh script: the chooser answers; the event's answer does not matter.
  void Serve() {
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(
        server_.Load(R"({"/qor/api/v2/site/util/chooser/P": {"default": {"body": "[]"}}})"));
  }
};

TEST_F(ChooserListsTest, EventOnlyForALinksOwnChooser) {
  const struct {
    bool launchRequested;
    bool fromLaunch;
    size_t events;
  } cases[] = {{false, false, 0}, {true, true, 0}, {true, false, 1}};
  for (const auto& c : cases) {
    Serve();
    Context().launchRequested = c.launchRequested;
    EXPECT_EQ(SelectNode(Context(), c.fromLaunch), CHOOSER_LIST_PRINTED);
    size_t events = 0;
    for (const RecordedRequest& request : server_.Requests()) {
      if (request.method == "POST") ++events;
    }
    EXPECT_EQ(events, c.events) << c.launchRequested << c.fromLaunch;
  }
}

}  // namespace
}  // namespace qortest
