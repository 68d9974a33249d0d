#include "detect/detect.h"

BridgeScan DetectBridge() {
  // Until the device scan lands, every board counts as one without the bridge.
  return {true, false};
}
