#pragma once

// Text in the process's ANSI code page. In the double-byte code pages (932,
// 936, 949, 950) a lead byte starts a character of two bytes whose second
// byte may be a backslash (0x5C) or a bar (0x7C): a path or a name is
// therefore looked at character by character, never byte by byte, when a
// separator or a refused character is looked for in it.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

/// Which bytes of a code page start a double-byte character.
struct CodePage {
  std::array<bool, 256> LeadBytes{};
};

/// A code page without double-byte characters, such as 1252.
inline constexpr CodePage SingleByteCodePage{};

/// Returns code page 932's lead bytes: 0x81 to 0x9F and 0xE0 to 0xFC.
CodePage CodePage932();

/// Returns the offset of the character after the one at `at` in `text`: two
/// bytes on for a lead byte with a byte after it, otherwise one.
std::size_t NextCharOffset(const CodePage& codePage, std::string_view text, std::size_t at);

/// Returns the offset of the first character of `text` that is one of the
/// single-byte characters `chars`, never the second byte of a double-byte
/// character; npos when there is none.
std::size_t FindFirstCharOf(const CodePage& codePage, std::string_view text, std::string_view chars);

/// Returns the offset of the last character of `text` equal to the
/// single-byte character `c`, never the second byte of a double-byte
/// character; npos when there is none.
std::size_t FindLastChar(const CodePage& codePage, std::string_view text, char c);

/// Returns whether the last character of `text` is the single-byte `c`.
bool EndsWithChar(const CodePage& codePage, std::string_view text, char c);

/// Returns how many characters `text` holds, as Windows counts them for its
/// name and path limits: one for each single- or double-byte character.
std::size_t CountChars(const CodePage& codePage, std::string_view text);

/// Returns `folder` and `name` joined by one backslash: none is added when
/// the folder's last character is a separator already, a backslash (a
/// drive's root) or a slash, and the second byte 0x5C of a double-byte
/// character is not one.
std::string JoinPath(const CodePage& codePage, std::string_view folder, std::string_view name);

/// Returns whether a text that the platform gave as `wide` (UTF-16) is spelt
/// exactly by its ANSI form: the conversion `converted` it without a default
/// character (`usedDefault` false; no character stood in by a look-alike or
/// by '?'), and the ANSI form read back, `readBack`, is `wide` again. A path
/// that is not spelt exactly names another file or folder, or none, in
/// every ANSI call that is given it.
bool IsExactAnsiSpelling(bool converted, bool usedDefault, std::wstring_view wide, std::wstring_view readBack);

/// The conversions between UTF-16 and the ANSI code page that the programs
/// make.
enum class AnsiConversion {
  Spell,       ///< UTF-16 to ANSI, to tell whether a name is spelt exactly
  Show,        ///< UTF-16 to ANSI, only to show a name that is not
  Read,        ///< ANSI to UTF-16, every byte taken
  ReadStrict,  ///< ANSI to UTF-16, failing on a byte without a character
};

/// The flags of the two conversion calls, as Windows numbers them.
inline constexpr unsigned long WcErrInvalidChars = 0x80;
inline constexpr unsigned long WcNoBestFitChars = 0x400;
inline constexpr unsigned long MbErrInvalidChars = 0x8;

/// How one conversion call is made: its flags, and whether it is given a
/// place for "a default character was used" and '?' as that character.
struct ConversionArguments {
  unsigned long Flags = 0;
  bool UsedDefault = false;
  bool DefaultChar = false;
};

/// Returns how `conversion` is made in the code page numbered `codePage`
/// (the ANSI code page's own number, as GetACP gives it): with the flags
/// and arguments that Windows takes there, fewer in some code pages, where
/// any other call fails and every name would read as one that can't be
/// spelt.
ConversionArguments AnsiConversionArguments(unsigned codePage, AnsiConversion conversion);

/// Returns the lead bytes of this process's ANSI code page. Platform
/// operation.
const CodePage& ActiveCodePage();

/// Returns `text`, in this process's ANSI code page, in UTF-8, character by
/// character; a character that the code page has no Unicode character for
/// becomes U+FFFD, and `exact` is then set to false (else left alone).
/// Platform operation.
std::string AnsiToUtf8(std::string_view text, bool& exact);

/// Returns whether the file names `a` and `b`, in this process's ANSI code
/// page, name one file on Windows: the same characters with letter case
/// aside, as file systems set it aside, for every letter that has a case
/// (É and é in code page 1252, full-width Ａ and ａ in 932), not only ASCII
/// ones. Platform operation.
bool SameFileName(std::string_view a, std::string_view b);

/// Converts `wide` into this process's ANSI code page without look-alikes
/// (AnsiConversion::Spell) and into `ansi`, and reads it back strictly.
/// Returns whether that spelling is exact by IsExactAnsiSpelling; `ansi` is
/// empty when it is not. Platform operation.
bool SpellAnsiExactly(std::wstring_view wide, std::string& ansi);
