// The second, ordinary account that tests of a shared board run as: the
// account "nobody". Becoming it needs root.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace gazette::testing {

inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

// In a forked child: drops root's supplementary groups and becomes the
// other account. False when it cannot (the caller then ends the child).
bool BecomeOtherAccount();

// Runs `body` in a forked child as the other account; true when it ran to
// its end (an exception thrown out of it, or an account that cannot be
// become, counts as not).
bool AsOtherAccount(const std::function<void()>& body);

// Empty when the other account may use `path` as `mode` says (R_OK, W_OK,
// X_OK or a sum of them), which it may not when any folder on the way is
// closed to it; otherwise why not, in words fit for a test's skip message.
// Without root the answer is that the test needs root.
std::string WhyOtherAccountCannot(const std::string& path, int mode);

}  // namespace gazette::testing
