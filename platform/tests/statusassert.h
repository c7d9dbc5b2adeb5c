// Assertions on the platform's status numbers that say, when they fail, what the numbers mean:
//   EXPECT_STATUS(key.QueryValue("x", v), plat::kErrorFileNotFound);
// prints "Expected 2 ERROR_FILE_NOT_FOUND: The system cannot find the file specified." and the
// number that came, with its name and message.
#pragma once

#include <gtest/gtest.h>

#include "plat/status.h"

namespace plat::testing {

inline ::testing::AssertionResult StatusIs(const char* actualText, const char* /*expectedText*/,
                                           long actual, long expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actualText << "\n  is " << DescribeStatus(actual) << "\n  expected "
         << DescribeStatus(expected);
}

}  // namespace plat::testing

#define EXPECT_STATUS(expr, status) EXPECT_PRED_FORMAT2(::plat::testing::StatusIs, expr, status)
#define ASSERT_STATUS(expr, status) ASSERT_PRED_FORMAT2(::plat::testing::StatusIs, expr, status)
#define EXPECT_STATUS_OK(expr) EXPECT_STATUS(expr, ::plat::kSuccess)
#define ASSERT_STATUS_OK(expr) ASSERT_STATUS(expr, ::plat::kSuccess)
