// A child started without streams writes and reads nothing of ours.
#include <gtest/gtest.h>

#include <string>

#include "plat/process.h"
#include "sandbox.h"
#include "testfiles.h"

namespace plat {
namespace {

TEST(ProcessWithoutStreams, EveryStandardStreamIsTheNullDevice) {
  testing::Sandbox sandbox;
  const std::string out = sandbox.path("streams");
  Process child = Process::StartWithoutStreams(
      {"/bin/sh", "-c",
       "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); c=$(readlink /proc/$$/fd/2); "
       "printf '%s\\n' \"$a\" \"$b\" \"$c\" > '" + out + "'"});
  ASSERT_TRUE(child.valid());
  EXPECT_EQ(0, child.Wait());
  EXPECT_EQ("/dev/null\n/dev/null\n/dev/null\n", testing::ReadFile(out));
}

}  // namespace
}  // namespace plat
