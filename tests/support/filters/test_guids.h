// Class ids of the test source and the audio sink (reported by GetClassID;
// not registered).
#pragma once

#include <windows.h>

namespace zorvi::test {

// {5E1D0A01-6A3B-4C1E-9F2D-7A0B1C2D3E01}
inline constexpr CLSID kClsidTestSource = {
    0x5e1d0a01, 0x6a3b, 0x4c1e, {0x9f, 0x2d, 0x7a, 0x0b, 0x1c, 0x2d, 0x3e, 0x01}};
// {5E1D0A03-6A3B-4C1E-9F2D-7A0B1C2D3E03}
inline constexpr CLSID kClsidTestAudioSink = {
    0x5e1d0a03, 0x6a3b, 0x4c1e, {0x9f, 0x2d, 0x7a, 0x0b, 0x1c, 0x2d, 0x3e, 0x03}};

}  // namespace zorvi::test
