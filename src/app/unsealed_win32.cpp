#include "app/sequence.h"

// An unsealed build: no key is built in. A kit with a list still has its
// files' hashes checked; its signature is not.
const std::optional<PublicKeyValue>& BuiltInSealKey() {
  static const std::optional<PublicKeyValue> none;
  return none;
}
