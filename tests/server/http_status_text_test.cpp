// Status explanations: present, absent, and the odd texts users know.
#include "server/http_status_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpStatusText, KnownCodesOnly) {
  EXPECT_EQ(HttpStatusText(409), L"");
  EXPECT_EQ(HttpStatusText(200), L"");
  EXPECT_EQ(HttpStatusText(0), L"");
  EXPECT_EQ(HttpStatusText(404),
            L"404 Not found.\nThe server has not found anything matching the URI given.");
  EXPECT_EQ(HttpStatusText(504).substr(0, 25), L"504 504 Gateway Timeout.\n");
  EXPECT_EQ(HttpStatusText(505).substr(0, 33), L"505  HTTP Version Not Supported.\n");
  EXPECT_EQ(HttpStatusText(412).back(), L'r');
}

}  // namespace
