#pragma once

// Knob of the code-page stand-in.

#include "common/code_page.h"

/// The code page ActiveCodePage() gives; single-byte after ResetStandIns().
/// SameFileName() folds letter case as Windows does in code page 932 when
/// it has lead bytes, else as in code page 1252; AnsiToUtf8() then also
/// gives code page 932's half-width katakana, 0xA1 to 0xDF.
CodePage& TestCodePage();
