// The program entry: modules started in order, the kit's start-up, the
// application, and the normal end with errorlevel 0.
#include "door/session/program.h"

#include "door/session/drop_file.h"
#include "door/session/startup.h"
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
  platform::InstallRealPlatform(argc, argv);
  RunDoor();
}

}  // namespace zyp
