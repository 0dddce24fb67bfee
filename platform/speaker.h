// The PC speaker: a tone of a frequency, and silence.
#pragma once

namespace zyp::platform {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Tone(int hertz) = 0;
  virtual void Silence() = 0;
};

}  // namespace zyp::platform
