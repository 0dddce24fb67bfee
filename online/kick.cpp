// Kicking a user. The semaphore is only ever created here: the target node acts
// on it and the BBS (or whoever watches the node) removes it, which ends the wait.
#include "online/kick.h"

#include "door/output/output.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "door/session/node_exchange.h"
#include "online/node_list.h"
#include "online/wait_spinner.h"
#include "online/zyp_config.h"
#include "platform/dos_errors.h"
#include "platform/platform.h"

namespace zyp {

void CreateKickSemaphore(int node) {
  int dosError = 0;
  if (!WriteTextFile(NodeFilePath(NodeFile::kKick, node), "", &dosError, Folder::kShared)) {
    platform::RunErrorHere(dosError != 0 ? dosError : kDosWriteError);
  }
}

void KickUser() {
  const ZypConfig& c = ZypSettings();
  const int node = ChooseNode(kKickPrompt);
  if (node == 0) return;

  CreateKickSemaphore(node);
  GotoRowStart(c.lightbarY);
  OutText("@X0FKICK COMMAND SENT. WAITING (ESC to abort)... [  ");
  ClearToEol();
  // On ESC the semaphore stays and still takes effect when the target next looks.
  if (!WaitUntilGone(NodeFilePath(NodeFile::kKick, node), "USER KICKED!")) return;
  platform::TickDelay(kArrivedTicks);
}

}  // namespace zyp
