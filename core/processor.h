// Which wide instructions the processor offers, for the CRC folds and the marker search.
#pragma once

enum class Instructions { Ssse3, Pclmul, Vpclmul, Avx2, Avx512f, Avx512bw };

// False on every processor but x86-64, whose code paths are the only ones built.
bool ProcessorHas(Instructions instructions);
