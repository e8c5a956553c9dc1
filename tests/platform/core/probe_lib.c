/* A tiny run-time library for the library-binding tests. */
int probe_add(int a, int b) { return a + b; }
