// What the C++ runtime calls when the program must end on an error it can't
// hand back, such as a failed allocation for a text that nothing catches.
//
// The runtime's own handler first writes the name of the exception to the
// standard error stream, which a GUI program has not got, and to spell that
// name it brings in a name demangler and a printf engine: some 70 KiB of a
// program that is about 100 to 160 KiB without them. This one ends the
// process at once, as that handler does after its message. Defined here, it
// takes the runtime's place when the program is linked, so those parts stay
// out of it.

#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
