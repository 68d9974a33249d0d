/*
 * Logs the read, then answers from Stages(); a failed read empties workDir.
 */
#include "app/sequence.h"
#include "app/stages_standin.h"
#include "common/standin.h"

bool ReadWorkDir(std::string& workDir) {
  RecordCall("ReadWorkDir()");
  workDir = Stages().WorkDirReadable ? Stages().WorkDir : "";
  return Stages().WorkDirReadable;
}
