// The program entry: modules started in order, the kit's start-up, the
// application, and the normal end with errorlevel 0.
#include "door/session/program.h"

#include <cstdio>
#include <string>
#include <vector>

#include "door/session/drop_file.h"
#include "door/session/startup.h"
#include "door/session/usage.h"
#include "online/main_menu.h"
#include "online/zyp_config.h"
#include "platform/platform.h"
#include "platform/real_platform.h"

namespace zyp {

void RunDoor() {
  // Screen and keyboard support, the launcher's state and the local ANSI
  // interpreter start from their reset state.
  ResetDoorKitModules();
  platform::DetectMultitasker();
  InitDoorKit();
  ReadZypConfig();
  MainMenu();
  WriteDropFile();
  platform::EndProgram(0);
}

int RunProgram(int argc, char** argv) {
  // --help and --version are answered before anything else: no BBS files, no
  // session, no terminal mode changed, whatever the environment says.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (InfoRequest request = FindInfoRequest(args); request != InfoRequest::kNone) {
    const std::string text = request == InfoRequest::kHelp ? HelpText() : VersionText();
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written ? 0 : 1;
  }
  platform::InstallRealPlatform(argc, argv);
  RunDoor();
}

}  // namespace zyp
