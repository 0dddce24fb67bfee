// The kit's exit procedure.
#include "door/session/exit_proc.h"

#include "door/session/door_session.h"
#include "platform/platform.h"

namespace zyp {

void KitExitProc() {
  // Take this procedure out of the chain first, so the chain goes on after it.
  platform::SetExitProc(Session().previousExitProc);
}

}  // namespace zyp
