// The program entry: modules started in order, the kit's start-up, the
// application, and the normal end with errorlevel 0.
#include "door/session/program.h"

#include <cstdio>
#include <string>
#include <vector>

#include "door/console/field_editors.h"
#include "door/console/sysop_chat.h"
#include "door/input/key_input.h"
#include "door/input/node_watch.h"
#include "door/input/online_messages.h"
#include "door/output/embedded_codes.h"
#include "door/output/local_ansi.h"
#include "door/output/output.h"
#include "door/output/prompts.h"
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/hangup.h"
#include "door/session/shared_files.h"
#include "door/session/local_text.h"
#include "door/session/startup.h"
#include "door/session/usage.h"
#include "launcher/launcher.h"
#include "platform/attach_client.h"
#include "platform/platform.h"
#include "platform/real_platform.h"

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
  ResetNodeWatch();
  ResetFieldEditors();
  ResetSysopChat();
  ResetDropFile();
  ResetSharedFiles();
  ResetHangUp();
}

void RunDoor(const Application& application) {
  // Screen and keyboard support, the launcher's state and the local ANSI
  // interpreter start from their reset state, then the application's modules.
  ResetDoorKitModules();
  application.resetModules();
  platform::DetectMultitasker();
  InitDoorKit();
  application.run();
  WriteDropFile();
  platform::EndProgram(0);
}

int RunProgram(int argc, char** argv, const Application& application) {
  // --help and --version are answered before anything else: no BBS files, no
  // session, no terminal mode changed, whatever the environment says.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (InfoRequest request = FindInfoRequest(args); request != InfoRequest::kNone) {
    const std::string text = request == InfoRequest::kHelp ? HelpText() : VersionText();
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written ? 0 : 1;
  }
  // The sysop's side of a headless door: no session of its own either.
  switch (const ConsoleRequest console = FindConsoleRequest(args); console.kind) {
    case ConsoleRequest::Kind::kNone: break;
    case ConsoleRequest::Kind::kAttach: return platform::RunAttachClient(console.node);
    case ConsoleRequest::Kind::kNodes: return platform::RunNodeListing();
    case ConsoleRequest::Kind::kBadNode:
      std::fputs("zyp: --attach takes a node number from 1 to 255\n", stderr);
      return 2;
  }
  platform::InstallRealPlatform(argc, argv);
  RunDoor(application);
}

}  // namespace zyp
