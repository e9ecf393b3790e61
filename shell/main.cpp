// The torv executable: everything happens in the shell library.
#include "shell/program.h"

int main(int argc, char** argv) {
  return shell::runProgram(argc, argv);
}
