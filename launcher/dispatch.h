// What a run does once start-up is done.
#pragma once

class LauncherContext;

// Handles the maintenance switches, a launch link or an -action command line; returns the
// exit code. Until routing lands it ends the run (EndRun, trailer) and returns 87.
int Dispatch(int argc, wchar_t** argv, LauncherContext& context);
