// The terminal speaker: one bell per tone.
#include "platform/speaker_terminal.h"

namespace zyp::platform {

void TerminalSpeaker::Tone(int hertz) {
  if (hertz <= 0) {
    Silence();
    return;
  }
  if (!sounding_ && presenter_ != nullptr) presenter_->Bell();
  sounding_ = true;
}

}  // namespace zyp::platform
