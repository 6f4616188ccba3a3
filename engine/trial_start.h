// The first steps of a run, tried in a child process before the run makes or changes any file: a
// run whose numbers the steps can not follow ends there, with nothing written, instead of after it
// has begun its output.
#pragma once

#include <functional>

// Runs `steps` in a forked copy of this process whose output is held back, and returns once that
// copy ends with status 0. A copy that ends otherwise ends this process with status 1, after the
// last line that the copy wrote on its standard error stream (and, for a signal, a line naming it).
// When no copy can be made, or the machine has no memory free for the pages the copy would write,
// a "#" line says so and the run goes on untried.
void Try_first_steps(const std::function<void()>& steps);
