#pragma once

// The last stage of a pass that wrote an image: the restart question.

/// Asks whether to restart now; on Yes enables the shutdown privilege and
/// requests a forced restart. Returns once the answer is handled.
void OfferRestart();
