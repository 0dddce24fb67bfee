// The spinning wait of the message sender and the kick: a turning bar inside
// the brackets on the menu row until a file in the semaphore directory is gone.
#pragma once

#include <string_view>

namespace zyp {

// Clock ticks between two steps of the spinner.
inline constexpr int kSpinnerTicks = 5;
// Clock ticks the notice stays before the menu comes back.
inline constexpr int kArrivedTicks = 18;

// Turns the spinner (behind an opening "[" and a blank already shown) until
// `file` no longer exists, then writes `goneNotice` over the bracketed spinner
// and returns true. False when the caller pressed ESC first. The session's
// checks keep running through GetKey meanwhile.
bool WaitUntilGone(std::string_view file, std::string_view goneNotice);

}  // namespace zyp
