// The program's start-up checks, run when the main window has been created.
#pragma once

// The creation-complete handler of the main window: copies the product name
// to the other pages, runs the single-instance guard, then the version gate.
void onMainWindowCreated();
