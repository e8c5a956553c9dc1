// Compiled into every test executable: the process works in a temporary
// folder of its own, made before anything else of the process runs inside
// the folder TMPDIR names (or /tmp), exported as TMPDIR to the process and
// whatever it starts, and removed with all it holds when the process ends.
//
// A child the process starts makes its own inside it, and so a child that
// ends without cleaning up after itself (a death test's child ends by _exit,
// with neither destructors nor exit handlers run; a started program killed)
// leaves its folders only inside its parent's, which goes when the parent
// ends. The folder is named after the program and its process id, so that
// one left by a process that did not end (a crash, a kill at a timeout)
// names its test binary.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

char root[4096];
pid_t owner = -1;

void RemoveRoot() {
  // A forked child that ends by exit() runs this too: the folder is its
  // parent's, which still works in it.
  if (::getpid() != owner) return;
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// Runs before the executable's static objects are made, so that none of
// them, nor any test, sees the TMPDIR the process was started with; the exit
// handler registered here therefore runs after their destructors.
__attribute__((constructor(101))) void MakeRoot() {
  const char* base = std::getenv("TMPDIR");
  if (base == nullptr || *base == '\0') base = "/tmp";
  const int n = std::snprintf(root, sizeof root, "%s/%s-%ld-XXXXXX", base, program_invocation_short_name,
                              static_cast<long>(::getpid()));
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof root || ::mkdtemp(root) == nullptr) {
    // The tests then work in the folder they were given.
    std::fprintf(stderr, "cannot make a temporary folder in %s: %s\n", base, std::strerror(errno));
    return;
  }
  owner = ::getpid();
  ::setenv("TMPDIR", root, 1);
  std::atexit(RemoveRoot);
}

}  // namespace
