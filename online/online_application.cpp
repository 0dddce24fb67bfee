// The online-nodes application handed to the door kit.
#include "online/online_application.h"

#include "online/main_menu.h"
#include "online/node_list.h"
#include "online/zyp_config.h"

namespace zyp {
namespace {

void RunOnlineNodes() {
  ReadZypConfig();
  MainMenu();
}

constexpr Application kOnlineNodes{ResetOnlineModules, RunOnlineNodes};

}  // namespace

void ResetOnlineModules() {
  ResetZypConfig();
  ResetNodeList();
  ResetMainMenu();
}

const Application& OnlineNodesApplication() { return kOnlineNodes; }

}  // namespace zyp
