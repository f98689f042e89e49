// tools/play/Interruption.h: Ctrl-C (SIGINT), SIGTERM and SIGHUP taken as a request to stop, so
// that a tool removes its unfinished outputs and restores the terminal, and then ends by that very
// signal, as a shell expects of a program it interrupted (a loop over files stops; status 128 + N).
#pragma once

namespace play {

// Catches the three signals for the rest of the process. A signal the process was started with
// ignored (a background job of a script) stays ignored. Blocking calls such as read and waitpid
// return EINTR when a signal arrives, so waits can look at Interrupted().
void CatchInterruptions();

// The first signal caught (or recorded), 0 while none. Any thread.
[[nodiscard]] int InterruptionSignal() noexcept;
[[nodiscard]] bool Interrupted() noexcept;

// Records `signal` as if it had been caught: Ctrl-C read as a key from a terminal that sends it as
// a byte. The first recorded signal stays.
void RecordInterruption(int signal) noexcept;

// Ends the process by the signal recorded: its default action restored, then raised. Call once
// every unfinished output is removed and the terminal restored; stdout is not flushed.
[[noreturn]] void EndByInterruption();

}  // namespace play
