// Event form bodies: the items of each type, and values that cannot add or change a field.
#include "session/server_event.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/sha1.h"

namespace {

const CWString kVersion(L"12.5.4.9877");

// The error message is free text, escaped whole: its "%41" reaches the server as written.
TEST(ServerEventTest, BodyItemsPerType) {
  const std::string param1Sha = WideToUtf8(Sha1HexOfText(L"p1"));
  const struct {
    int type;
    std::string body;
  } cases[] = {
      {LauncherSelectNodeError,
       "data=P,S,12.5.4.9877&type=LauncherSelectNodeError&errorcode=4&errormsg=a%20b%25zz%26%2541"},
      {LauncherSelectNodeGroupError, "data=P,S,12.5.4.9877&type=LauncherSelectNodeGroupError"},
      {LauncherEndLaunchError, "data=12.5.4.9877&type=LauncherEndLaunchError&errormsg=" +
                                   param1Sha + "&errorcode=4&errormsg=a%20b%25zz%26%2541"},
      {LauncherSelectNodeComplete,
       "data=P,S,12.5.4.9877&type=LauncherSelectNodeComplete&errormsg=N%261"},
      {LauncherSelectNodeGroupComplete,
       "data=P,S,12.5.4.9877&type=LauncherSelectNodeGroupComplete&errormsg=G"},
      {99, "data=12.5.4.9877&type=Verify"},
      {0, "data=12.5.4.9877&type=Verify"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    LauncherEvent event;
    event.type = c.type;
    event.errorCode = 4;
    event.message = L"a b%zz&%41";
    event.selectedNodeId = L"N&1";
    event.selectedNodeGroupId = L"G";
    event.data1 = L"P";
    event.data2 = L"S";
    EXPECT_EQ(BuildEventBody(event, CWString(L"p1"), kVersion), c.body);
  }
}

TEST(ServerEventTest, DataValuesCannotAddFields) {
  LauncherEvent event;
  event.type = LauncherSelectNodeError;
  event.data1 = L"x&type=LauncherEndLaunchSuccess";
  event.data2 = L"a=b";
  EXPECT_EQ(BuildEventBody(event, CWString(), kVersion),
            "data=x%26type%3DLauncherEndLaunchSuccess,a%3Db,12.5.4.9877&type="
            "LauncherSelectNodeError&errorcode=0&errormsg=");
}

}  // namespace
