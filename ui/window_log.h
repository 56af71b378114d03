// Where the window back ends report why they fall back: the log.
#pragma once

// Sends the window back ends' reports to the log; repeating it changes nothing.
void ConnectWindowLog();
