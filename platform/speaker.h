// The PC speaker: a tone of a frequency, and silence.
#pragma once

namespace zyp::platform {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Tone(int hertz) = 0;
  virtual void Silence() = 0;
  // False when nobody can hear it (no console shows the door): a beep then
  // need not wait out its tone.
  virtual bool Heard() const { return true; }
};

}  // namespace zyp::platform
