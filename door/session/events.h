// The BBS's event schedule: the next active event from EVENTS.RA, today or
// tomorrow, for the status line, the embedded codes and DOOR.SYS.
#pragma once

namespace zyp {

// Chooses the next event and sets eventInfo, nextEventDay and minutesToEvent;
// without EVENTS.RA nothing changes.
void FindNextEvent();

}  // namespace zyp
