// The Windows MulDiv, portable: every per-mille conversion of the picture
// height goes through it, so the native build must round the same way.
#pragma once

namespace zorvi {

// The exact product a x b divided by c, rounded to the nearest integer with
// halves away from zero. -1 when c is 0 or the result does not fit in 32 bits.
int MulDiv(int a, int b, int c);

}  // namespace zorvi
