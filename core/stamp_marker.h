// Finding the stamp's marker "CRCVMARK" in a run of bytes. The last marker of a file
// counts, so the search runs from the end: the first whole marker it meets is the last one
// (in a profile, a few bytes before the end).
#pragma once

#include <cstddef>

// The ways the search can go. All find the same marker: byte by byte, or 16, 32 or 64
// positions a step in 128-, 256- or 512-bit registers, where the processor has them.
enum class MarkerSearch { Bytewise, Sse2, Avx2, Avx512 };

bool MarkerSearchAvailable(MarkerSearch search);

// The widest search this processor has, found out once.
MarkerSearch BestMarkerSearch();

// The last position below limit where a whole marker starts, or limit when there is none.
// Every byte up to limit + 7 must be readable.
std::size_t FindLastMarker(const unsigned char* data, std::size_t limit);

// The same by the given search, which must be available.
std::size_t FindLastMarkerBy(MarkerSearch search, const unsigned char* data, std::size_t limit);
