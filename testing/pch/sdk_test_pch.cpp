// The program that makes the SDK client tests' precompiled header; it runs
// no test of its own.
