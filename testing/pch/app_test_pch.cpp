// The program that makes one of the app tests' precompiled headers; it runs
// no test of its own.
int main() { return 0; }
