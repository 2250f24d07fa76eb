#pragma once
#include "platform/video/picture/ToneTable.h" // YuvMatrix

// The Y'CbCr to R'G'B' matrix of a standard, given by its kr and kb, on 8-bit-range samples
// shifted up to 16 bits (studio: black 16, white 235, chroma 16..240; full: 0..255), giving R'G'B'
// of 0 .. 1: worked out here from the standard, not taken from the program.
YuvMatrix standardMatrix(double kr, double kb, bool fullRange);
