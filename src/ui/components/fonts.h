#pragma once
// The program asks for "Segoe UI", "Consolas" and "Georgia". Where those are not installed
// (Linux), free look-alikes stand in for them.

namespace corvale {

// Registers the stand-ins with Qt's font substitution table. Safe to call more than once;
// needs a QGuiApplication.
void register_font_substitutes();

}  // namespace corvale
