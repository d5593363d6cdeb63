// The course table of the runner.
