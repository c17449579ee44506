// Linked into the sanitizer build of the programs that run Qt and X11: their
// libraries keep caches until exit, which LeakSanitizer would report as leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
