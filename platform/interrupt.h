// A request to end the run while it works: Ctrl+C, Ctrl+Break or closing
// the console window (Windows), SIGINT, SIGTERM or SIGHUP (POSIX). Once
// caught it only sets a flag, which the copy of a track looks at, so that
// the run ends where it can clean up: the PendingFile that is not committed
// removes its .part when it goes, and the run says what it left undone.
#pragma once

#include <string>
#include <vector>

// From now on a request sets the flag instead of ending the process. A
// signal that was ignored when the process started (nohup) stays ignored.
// A second request ends the process at once, as the system would: the way
// out of a step that does not look at the flag. On Windows, call it after
// anything else that sets a console control handler, so that it is asked
// first.
void CatchInterruptions();
// A request ends the process at once again: for when nothing is left to
// clean up, such as a wait for a key.
void StopCatchingInterruptions();
// Whether a request came. Any thread may ask, as often as it likes.
bool Interrupted();
// Ends the process as the request asked, once the caller has cleaned up:
// by the same signal on POSIX, so that a shell sees 130, 143 or 129 and a
// script's loop stops as for any program ended so; with exit code 130 on
// Windows.
[[noreturn]] void EndInterrupted();

// The outputs whose unfinished files went because of the request (each
// PendingFile that goes uncommitted notes its own), for the run's last words.
void NoteUnwrittenOutput(const std::string& path);
const std::vector<std::string>& UnwrittenOutputs();
