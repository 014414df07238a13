// The process environment.
#pragma once

#include "platform/environment.h"

namespace gazette {

class PosixEnvironment : public Environment {
 public:
  std::optional<std::string> Get(std::string_view name) const override;
};

}  // namespace gazette
