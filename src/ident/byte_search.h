#pragma once

// The searches the report reader makes over whole blocks: one byte forward
// and backward, and the sign-on phrase. Our own code rather than the C
// runtime's memchr: the Windows runtime's is not the vectorised one of
// glibc, and these searches are the reader's hot path. SSE2 where the build
// has it (every x64 build, and the x86 one, built for SSE2), else eight
// bytes at a time in portable C++; the same results either way.

#include <cstddef>
#include <string_view>

/// The phrase that makes a line a sign-on line.
inline constexpr std::string_view SignOnPhrase = "Sign-On Message";

/// Returns the first byte equal to `byte` in the `size` bytes at `bytes`,
/// or null.
const char* FindByte(const char* bytes, std::size_t size, char byte);

/// Returns the last byte equal to `byte` in the `size` bytes at `bytes`, or
/// null.
const char* FindLastByte(const char* bytes, std::size_t size, char byte);

/// Returns the first "Sign-On Message" that lies wholly in the `size` bytes
/// at `bytes`, or null.
const char* FindSignOnPhrase(const char* bytes, std::size_t size);
