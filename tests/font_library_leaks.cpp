// Fontconfig and the text shaper keep what they read (configuration files, font caches) for the
// life of the process and never free it; the leak checker is told so. Linked into every test and
// fuzz executable that reaches the Linux text system or renders SVG text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libpango\n"; }
