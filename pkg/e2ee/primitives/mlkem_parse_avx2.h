// The bulk of SampleNTT's candidate parsing (FIPS 203 Algorithm 7) in AVX2,
// sixteen candidates at a time. Built only on x86-64, with AVX2 enabled for
// its file alone; call it only after the processor reported AVX2
// (mlkem::activeKernels()). The stream it parses expands the public seed, so
// the table it indexes by which candidates were accepted reveals nothing.
// Thread safety: stateless.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kandro::e2ee::mlkem {

// Parses whole runs of eight 3-byte groups from stream[pos] on into a[j]
// on, while a run's sixteen candidates fit below 256 values and the stream
// has 32 bytes left; returns the new j and moves pos past the groups used.
// The caller parses the rest one group at a time. `a` has room for eight
// values past the last one written.
size_t parseAvx2(const uint8_t* stream, size_t end, size_t& pos, size_t j, uint16_t* a);

}  // namespace kandro::e2ee::mlkem
