#pragma once

// Puts the grid's dialogs behind its commands (find, tab order, customize, selected output, full
// screen), so that the grid's operations and its options menu reach them, and the full-screen window
// behind the foundation's full-screen service. Call once at start-up; RegisterUiServices does.
void RegisterGridDialogs();
