// Deterministic contents of the test source's streams, so that a receiver can
// check every byte it got against where in the stream it belongs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvi::test {

// Byte `offset` of an audio stream (counted from the stream's first byte).
// Not periodic over short runs: a lost, repeated or reordered block shows.
std::uint8_t PcmPatternByte(std::uint64_t offset);
void FillPcmPattern(std::uint64_t offset, std::uint8_t* data, std::size_t size);
// The offset of the first mismatch, or `size` when all bytes match.
std::size_t FirstPcmMismatch(std::uint64_t offset, const std::uint8_t* data, std::size_t size);

// Byte `offset` of video frame `frame`: the first eight bytes hold the frame
// index (little endian), the rest follow a pattern of frame and offset.
std::uint8_t VideoPatternByte(std::uint64_t frame, std::size_t offset);
void FillVideoPattern(std::uint64_t frame, std::uint8_t* data, std::size_t size);

}  // namespace zorvi::test
