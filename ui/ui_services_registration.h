#pragma once

// Puts the UI shell's components behind the foundation's interfaces (dual-list dialog, panel pop-up,
// grid-cell pop-up, grid full screen), the grid's dialogs behind its commands, its graphic report commands
// and the spreadsheet commands of the grid options menu. Call once at start-up, before the first window. The
// skin manager and the form designer register themselves while they exist; the tab strips implement IFormTabs,
// so the main window hands its strip to the general component's TabMenu (or to TUiServices).
void RegisterUiServices();
