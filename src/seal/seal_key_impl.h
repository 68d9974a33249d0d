#pragma once
// The constexpr bodies of seal_key.h's parsers. Included by seal_key.h only.
