#pragma once
// The Codex tab's state for the end-to-end tests' UI probe: where its controls are on screen
// and what they read.

#include <QWidget>

#include "core/app/config.h"

namespace corvale::codex {

// {"<object name>": {"rect": [x, y, w, h], "text": "..."}} for the first visible control of each
// codex-* name under `window` and in an open share dialog, the reader's back button as
// "codex-reader-back", and "tiles": the games of the library's tiles.
json codex_probe_snapshot(const QWidget* window);

}  // namespace corvale::codex
