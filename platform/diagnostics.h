// The diagnostics stream: where messages meant for the local screen also go when
// no local screen is displayed (standard error, or the file ZYP_LOG names).
#pragma once

#include <string_view>

namespace zyp::platform {

class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  // One line, code page 437 text.
  virtual void Line(std::string_view text) = 0;
};

}  // namespace zyp::platform
