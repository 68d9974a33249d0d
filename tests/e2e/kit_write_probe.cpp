// Makes a new file in a kit folder through the kit checker's own write, the
// one that --seal moves kit.sha256 into place with, called alone so that a
// test can give it a folder where the file already stands.
//
//   kit-write-probe.exe <folder> <name> <text>
//
// Exit code 0 when the file was made, 1 when the write was refused, 2 for
// another command line.

#include "kitcheck/kit_files.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  return WriteNewKitFile(argv[1], argv[2], argv[3]) ? 0 : 1;
}
