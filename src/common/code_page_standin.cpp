#include "common/code_page_standin.h"

#include "common/standin.h"

CodePage& TestCodePage() {
  static CodePage codePage;
  return codePage;
}

[[maybe_unused]] static const bool registered = OnStandInReset([] { TestCodePage() = SingleByteCodePage; });

const CodePage& ActiveCodePage() { return TestCodePage(); }
