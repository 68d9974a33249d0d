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

#include <bits/functexcept.h>

#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx

// The library's containers and strings raise their errors (a length past
// max_size(), a size no allocation can hold) through these. The updater
// catches no exception, so each of them ends in std::terminate() whatever
// it throws.
// The runtime's versions build the exception first, and its logic_error
// family keeps its message in the old reference-counted std::string: that
// string's whole instantiation and all it refers to, std::random_device
// among them, some 55 KiB of the x64 program and 87 KiB of the x86 one.
// These go to std::terminate() at once, the end such a throw comes to,
// without them. All of the runtime's set is defined, so none of it is
// linked in beside these. They stand in namespace std, with the runtime's
// own signatures (one of them variadic), because that is where the
// library's inline code calls them: the checks that forbid both are told
// so here alone.
// NOLINTBEGIN(cert-dcl58-cpp,cert-dcl50-cpp)
namespace std {

void __throw_bad_exception() { std::terminate(); }
void __throw_bad_alloc() { std::terminate(); }
void __throw_bad_array_new_length() { std::terminate(); }
void __throw_bad_cast() { std::terminate(); }
void __throw_bad_typeid() { std::terminate(); }
void __throw_logic_error(const char*) { std::terminate(); }
void __throw_domain_error(const char*) { std::terminate(); }
void __throw_invalid_argument(const char*) { std::terminate(); }
void __throw_length_error(const char*) { std::terminate(); }
void __throw_out_of_range(const char*) { std::terminate(); }
void __throw_out_of_range_fmt(const char*, ...) { std::terminate(); }
void __throw_runtime_error(const char*) { std::terminate(); }
void __throw_range_error(const char*) { std::terminate(); }
void __throw_overflow_error(const char*) { std::terminate(); }
void __throw_underflow_error(const char*) { std::terminate(); }

}  // namespace std
// NOLINTEND(cert-dcl58-cpp,cert-dcl50-cpp)
