// The program entry of the door.
#include "door/session/program.h"

int main(int argc, char** argv) { return zyp::RunProgram(argc, argv); }
