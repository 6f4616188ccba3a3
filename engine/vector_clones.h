// Functions whose loops gain from wider vector units get clones for them, chosen when the program
// starts; the arithmetic per element is the same in each clone (no contraction, no reordering). Their
// callees are inlined, so that the loops inside them are compiled for the clone too.
#pragma once

#define ENGINE_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default"), flatten))
