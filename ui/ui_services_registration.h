#pragma once

// Puts the UI shell's components behind the foundation's interfaces (dual-list dialog, panel pop-up,
// grid-cell pop-up). Call once at start-up, before the first window. Tab strips, the skin manager and
// the form designer register themselves while they exist.
void RegisterUiServices();
