/*
 * Looks up variables with getenv; one set but empty gives an empty string, not nullopt.
 */
#include "platform/posix_environment.h"

#include <cstdlib>

namespace gazette {

std::optional<std::string> PosixEnvironment::Get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace gazette
