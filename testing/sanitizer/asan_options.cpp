// Built into every program of the AddressSanitizer build, so that these
// settings hold however a program is started (ctest, test.sh, by hand, or as
// the program a test starts); ASAN_OPTIONS still overrides each of them.
//
// intercept_tls_get_addr=0: the runtime of GCC 12 (and of clang 14) takes a
// dynamic TLS block that starts 16 bytes into a page for one with the header
// of glibc before 2.25, and records the two words before it, the allocator's
// own chunk header, as the block's start and size. LeakSanitizer then scans
// that made-up range at exit and its tracer dies on it ("Tracer caught signal
// 11"): any thread alive at exit that touched the thread-local variables of a
// library loaded with dlopen (Qt's plugins, Mesa, PulseAudio) can set it off.
// Without the interception the blocks are still found and scanned: they are
// heap blocks reached from the thread's own TLS (see dynamic_tls_exit_test).
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
