// Environment variables, behind an interface so tests can set them freely.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gazette {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> Get(std::string_view name) const = 0;
};

}  // namespace gazette
