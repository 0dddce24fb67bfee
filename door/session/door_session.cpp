// The session record of this run.
#include "door/session/door_session.h"

namespace zyp {
namespace {
DoorSession session;
}  // namespace

DoorSession& Session() { return session; }

void ResetSession() { session = DoorSession{}; }

}  // namespace zyp
