// File stamps: every kind of change made right after a stamp was taken gives another stamp.
#include "plat/filestamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "sandbox.h"

namespace {

namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& content,
         std::ios::openmode mode = std::ios::binary | std::ios::trunc) {
  std::ofstream(path, std::ios::out | mode) << content;
}

TEST(FileStamp, AnyChangeRightAfterTheStampShows) {
  plat::testing::Sandbox sandbox;
  const std::string path = sandbox.path("file");
  const std::string other = sandbox.path("other");
  struct Case {
    const char* name;
    std::function<void()> change;  // nullptr: none
    bool same;
  };
  const Case cases[] = {
      {"untouched", nullptr, true},
      {"read", [&] { std::ifstream(path).get(); }, true},
      {"rewritten in place, same size",
       [&] { Put(path, "ONTENT", std::ios::binary | std::ios::in); }, false},
      {"grown", [&] { Put(path, "!", std::ios::binary | std::ios::app); }, false},
      {"replaced by a copy of itself",
       [&] {
         fs::copy_file(path, other, fs::copy_options::overwrite_existing);
         fs::rename(other, path);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(path, "content");
    const std::optional<plat::FileStamp> before = plat::StampOfFile(path);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->size, 7u);
    if (c.change) c.change();
    const std::optional<plat::FileStamp> after = plat::StampOfFile(path);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after == *before, c.same);
  }
  EXPECT_FALSE(plat::StampOfFile(sandbox.path("missing")));
}

}  // namespace
