// Who the activation listener answers, as a plain function for tests. Any thread.
#pragma once

#include <sys/types.h>

namespace plat::detail {

// Only processes of our own user may raise our window.
constexpr bool AnswersPeer(uid_t peer, uid_t self) { return peer == self; }

}  // namespace plat::detail
