// The program entry of the door: the door kit running the online-nodes application.
#include "door/session/program.h"
#include "online/online_application.h"

int main(int argc, char** argv) { return zyp::RunProgram(argc, argv, zyp::OnlineNodesApplication()); }
