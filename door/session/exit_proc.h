// The kit's exit procedure, which runs last however the program ends.
#pragma once

namespace zyp {

// Installed by the start-up; runs once when the program ends and puts back the
// exit procedure it replaced.
void KitExitProc();

}  // namespace zyp
