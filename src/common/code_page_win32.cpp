#include "common/code_page.h"

#include <windows.h>

const CodePage& ActiveCodePage() {
  // The ANSI code page is fixed for the life of the process.
  static const CodePage codePage = [] {
    CodePage page;
    for (unsigned byte = 0; byte < page.LeadBytes.size(); ++byte) {
      page.LeadBytes[byte] = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(byte)) != FALSE;
    }
    return page;
  }();
  return codePage;
}
