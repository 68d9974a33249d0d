#include "restart/restart.h"

// Until the restart prompt lands, nothing is asked.
void OfferRestart() {}
