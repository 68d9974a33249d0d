#include "app/sequence.h"

#include <windows.h>

// The program takes nothing from its command line.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return UpdateSequence(); }
