// The PC speaker on a terminal console: a tone rings the terminal's bell once
// when it starts; pitch and length cannot be shown.
#pragma once

#include "platform/console.h"
#include "platform/speaker.h"

namespace zyp::platform {

class TerminalSpeaker : public Speaker {
 public:
  explicit TerminalSpeaker(ConsolePresenter* presenter) : presenter_(presenter) {}
  // The console it rings on, once the local screen is chosen.
  void SetPresenter(ConsolePresenter* presenter) { presenter_ = presenter; }
  // Rings at the start of a tone; a change of pitch while sounding is the same tone.
  void Tone(int hertz) override;
  void Silence() override { sounding_ = false; }
  // Heard where a terminal shows the door (an attached console too).
  bool Heard() const override { return presenter_ != nullptr && presenter_->Shown(); }

 private:
  ConsolePresenter* presenter_;
  bool sounding_ = false;
};

}  // namespace zyp::platform
