#include "session/side_memory.hpp"

#include <gtest/gtest.h>

namespace drevik::session {
namespace {

using Kept = std::optional<std::optional<std::string>>;

TEST(SideMemory, KeepsSidesByRevisionAndPathAndFileNotThereToo) {
  SideMemory memory(1024);
  memory.keep("abc^", "src/a.rs", std::string("old\n"));
  memory.keep("abc", "src/a.rs", std::string("new\n"));
  memory.keep("abc", "gone.rs", std::nullopt);
  EXPECT_EQ(memory.find("abc^", "src/a.rs"), Kept(std::string("old\n")));
  EXPECT_EQ(memory.find("abc", "src/a.rs"), Kept(std::string("new\n")));
  EXPECT_EQ(memory.find("abc", "gone.rs"), Kept(std::optional<std::string>()));
  EXPECT_EQ(memory.find("abc^", "gone.rs"), Kept());
  // The revision and the path are not run together: "ab" + "c/x" is not "abc" + "/x".
  memory.keep("ab", "c/x", std::string("one"));
  EXPECT_EQ(memory.find("abc", "/x"), Kept());
  memory.keep("abc", "src/a.rs", std::string("again\n"));
  EXPECT_EQ(memory.find("abc", "src/a.rs"), Kept(std::string("again\n")));
  EXPECT_EQ(memory.kept_bytes(), 4u + 6u + 3u);
}

TEST(SideMemory, TheLeastRecentlyUsedGoFirstAndALargeSideIsNotKept) {
  SideMemory memory(800);  // sides of up to 100 bytes are kept
  const std::string side(100, 'x');
  for (int i = 0; i < 8; ++i) {
    memory.keep("r", std::to_string(i), side);
  }
  EXPECT_EQ(memory.kept_bytes(), 800u);
  ASSERT_TRUE(memory.find("r", "0"));  // used: now the most recent
  memory.keep("r", "8", side);
  EXPECT_EQ(memory.kept_bytes(), 800u);
  EXPECT_TRUE(memory.find("r", "0"));
  EXPECT_FALSE(memory.find("r", "1"));
  EXPECT_TRUE(memory.find("r", "8"));

  memory.keep("r", "big", std::string(101, 'y'));
  EXPECT_FALSE(memory.find("r", "big"));
  EXPECT_EQ(memory.kept_bytes(), 800u);
}

}  // namespace
}  // namespace drevik::session
