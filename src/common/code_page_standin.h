#pragma once

// Knob of the code-page stand-in.

#include "common/code_page.h"

/// The code page ActiveCodePage() gives; single-byte after ResetStandIns().
CodePage& TestCodePage();
