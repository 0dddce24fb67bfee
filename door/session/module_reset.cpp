// Start state of every module of the door kit and the application, in the
// order the program starts them.
#include "door/console/field_editors.h"
#include "door/console/sysop_chat.h"
#include "door/input/key_input.h"
#include "door/input/online_messages.h"
#include "door/output/embedded_codes.h"
#include "door/output/local_ansi.h"
#include "door/output/output.h"
#include "door/output/prompts.h"
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/hangup.h"
#include "door/session/local_text.h"
#include "door/session/startup.h"
#include "launcher/launcher.h"
#include "online/main_menu.h"
#include "online/node_list.h"
#include "online/zyp_config.h"

namespace zyp {

void ResetDoorKitModules() {
  ResetSession();
  ResetLocalText();
  ResetLauncher();
  ResetOutput();
  ResetKeyInput();
  ResetLocalAnsi();
  ResetEmbeddedCodes();
  ResetPrompts();
  ResetOnlineMessages();
  ResetFieldEditors();
  ResetSysopChat();
  ResetDropFile();
  ResetHangUp();
  ResetZypConfig();
  ResetNodeList();
  ResetMainMenu();
}

}  // namespace zyp
