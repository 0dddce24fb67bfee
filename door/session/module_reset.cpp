// Start state of every module of the door kit and the application, in the
// order the program starts them.
#include "door/session/door_session.h"
#include "door/session/startup.h"

namespace zyp {

void ResetDoorKitModules() {
  ResetSession();
}

}  // namespace zyp
