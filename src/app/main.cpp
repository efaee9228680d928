// The TavelinTools program.
#include "app/startup.h"

int main(int argc, char** argv) { return tavelin::app::RunProgram(argc, argv); }
