// The media types of text subtitle streams, as splitters announce them.
#pragma once

#include <windows.h>
#include <strmif.h>

namespace zorvi {

// {E487EB08-6B26-4BE9-9DD3-993434D313FD}
inline constexpr GUID MEDIATYPE_Subtitle = {
    0xe487eb08, 0x6b26, 0x4be9, {0x9d, 0xd3, 0x99, 0x34, 0x34, 0xd3, 0x13, 0xfd}};
// {87C0B230-03A8-4FDF-8010-B27A5848200D}
inline constexpr GUID MEDIASUBTYPE_UTF8 = {
    0x87c0b230, 0x03a8, 0x4fdf, {0x80, 0x10, 0xb2, 0x7a, 0x58, 0x48, 0x20, 0x0d}};
// {76C421C4-DB89-42EC-936E-A9FBC1794714}
inline constexpr GUID MEDIASUBTYPE_SSF = {
    0x76c421c4, 0xdb89, 0x42ec, {0x93, 0x6e, 0xa9, 0xfb, 0xc1, 0x79, 0x47, 0x14}};
// {3020560F-255A-4DDC-806E-6C5CC6DCD70A}
inline constexpr GUID MEDIASUBTYPE_SSA = {
    0x3020560f, 0x255a, 0x4ddc, {0x80, 0x6e, 0x6c, 0x5c, 0xc6, 0xdc, 0xd7, 0x0a}};
// {326444F7-686F-47FF-A4B2-C8C96307B4C2}
inline constexpr GUID MEDIASUBTYPE_ASS = {
    0x326444f7, 0x686f, 0x47ff, {0xa4, 0xb2, 0xc8, 0xc9, 0x63, 0x07, 0xb4, 0xc2}};
// {370689E7-B226-4F67-978D-F10BC1A9C6AE}
inline constexpr GUID MEDIASUBTYPE_ASS2 = {
    0x370689e7, 0xb226, 0x4f67, {0x97, 0x8d, 0xf1, 0x0b, 0xc1, 0xa9, 0xc6, 0xae}};

// True for the subtitle major type with one of the five text subtypes.
bool IsTextSubtitleType(const AM_MEDIA_TYPE* type);

// True for the subtypes whose samples are SSA event lines (fields, then text).
bool IsSsaSubtitleSubtype(const GUID& subtype);

}  // namespace zorvi
