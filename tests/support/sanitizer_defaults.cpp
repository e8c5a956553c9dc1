// Default options of the sanitizer run-time, compiled into every executable
// of the sanitizer and fuzzing builds, so that a bare `ctest` or a fuzz
// target started by hand behaves as the test command does. Options given in
// ASAN_OPTIONS still come on top of these.
//
// intercept_tls_get_addr=0: the run-time of this toolchain (GCC 12's
// libsanitizer, clang 14) intercepts __tls_get_addr and guesses the extent of
// a dynamically allocated TLS block from a header that glibc stopped writing
// in 2.25. The JPEG library's thread-local storage is such a block (the image
// library comes in with dlopen), and when the block lands at page offset 16
// the guessed range is bogus and LeakSanitizer's tracer faults at exit, for
// about one heap layout in 128 (google/sanitizers issues 1322 and 1409). Not
// intercepting leaves the static TLS roots in place (unlike use_tls=0, which
// drops them and invites false leak reports). The defect is fixed in LLVM 17:
// this line can go once the toolchain's run-time is that new.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
