// A small script for the demo program.
[1 + 1, "two", typeof process.nextTick]
