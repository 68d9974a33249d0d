#pragma once

#include <deque>

/// Answers the message-box stand-in gives, one per box, in order; when none
/// is queued it answers 1 (OK).
std::deque<int>& MessageBoxAnswers();

/// What SessionCanBeSeen answers; true unless a test says otherwise.
bool& SessionSeen();
