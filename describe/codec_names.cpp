// The codec and format names of the describer's tables, spelled as users of
// other players know them (odd spellings included).
#include <cstddef>
#include <cstring>
#include <iterator>

#include "describe/media_guids.h"
#include "describe/media_type_describer.h"
#include "describe/wide_format.h"

namespace zorvi::describe {
namespace {

// Four characters and the terminator that a string literal brings. GetVideoCodecName compares only
// the first four, so a key must be exactly four characters long.
struct VideoCodec {
  char key[5];
  const char* name;
};

// The lookup upper-cases the stream's code before it compares, so a key with a lower-case letter
// in it would never match.
constexpr VideoCodec kVideoCodecs[] = {
    {"AVC1", "AVC1"},        {"H264", "H264"},        {"H263", "H263"},
    {"DIV3", "DivX 3"},      {"DIVX", "DivX 6"},      {"DX50", "DivX 5"},
    {"XVID", "Xvid "},       {"MP41", "MSMPEG4 v1"},  {"MP42", "MSMPEG4 v2"},
    {"MP43", "MSMPEG4 v3"},  {"MP4V", "MPEG4"},       {"WMV1", "WMV7"},
    {"WMV2", "WMV8"},        {"WMV3", "WMV9"},        {"RV10", "RealVideo 1"},
    {"RV20", "RealVideo 2"}, {"RV30", "RealVideo 3"}, {"RV40", "RealVideo 4"},
    {"FLV1", "Flash 1"},     {"FLV4", "Flash 4"},     {"VP50", "On2 VP5"},
    {"VP60", "On2 VP6"},     {"SVQ3", "SVQ3"},        {"SVQ1", "SVQ1"},
};

// One wave format tag and its name. The tags in the table are distinct, so the order of the
// entries does not affect the result.
struct AudioCodec {
  std::uint16_t tag;
  const char* name;
};

// Tag 1 (PCM) is left out on purpose: this table is searched first, and an entry for it would hide
// the "PCM (AC3)" and "PCM (DTS)" cases of GetAudioCodecName.
constexpr AudioCodec kAudioCodecs[] = {
    {0xFFFE, "WAVE_FORMAT_EXTENSIBLE"},
    {0x0003, "IEEE Float"},
    {0x0002, "MS ADPCM"},
    {0x0006, "aLaw"},
    {0x0007, "muLaw"},
    {0x0009, "DRM"},
    {0x0010, "OKI ADPCM"},
    {0x0011, "DVI ADPCM"},
    {0x0012, "Mediaspace ADPCM"},
    {0x0013, "Sierra ADPCM"},
    {0x0014, "G723 ADPCM"},
    {0x0017, "Dialogic OKI ADPCM"},
    {0x0018, "Media Vision ADPCM"},
    {0x0020, "Yamaha ADPCM"},
    {0x0022, "DSP Group Truespeech"},
    {0x0030, "Dolby AC2"},
    {0x0031, "GSM610"},
    {0x0032, "MSN Audio"},
    {0x0033, "Antex ADPCME"},
    {0x0039, "Crystal Semiconductor IMA ADPCM"},
    {0x003B, "Rockwell ADPCM"},
    {0x003C, "Rockwell Digitalk"},
    {0x0040, "G721"},
    {0x0041, "G728"},
    {0x0042, "MSG723"},
    {0x0050, "MPEG Audio"},
    {0x0055, "MPEG Audio Layer 3"},
    {0x0059, "Lucent G723"},
    {0x0062, "Voxware"},
    {0x0064, "G726"},
    {0x0065, "G722"},
    {0x0083, "G729A"},
    {0x0093, "MediaSonic G723"},
    {0x0097, "ZyXEL ADPCM"},
    {0x0100, "Rhetorex ADPCM"},
    {0x0111, "Vivo G723"},
    {0x0112, "Vivo Siren"},
    {0x0123, "Digital G723"},
    {0x0125, "Sanyo LD ADPCM"},
    {0x0200, "Creative ADPCM"},
    {0x0202, "Creative Fastspeech 8"},
    {0x0203, "Creative Fastspeech 10"},
    {0x0210, "UHER ADPCM"},
    {0x2000, "Dolby AC3"},
    {0x2001, "DTS"},
    {0x00FF, "AAC"},
    {0xF1AC, "FLAC"},
    {0x77A1, "TTA"},
    {0x2002, "RealAudio 14.4"},
    {0x2003, "RealAudio 28.8"},
    {0x0270, "RealAudio ATRC"},
    {0x2004, "RealAudio COOK"},
    {0x2005, "RealAudio DNET"},
    {0x2006, "RealAudio RAAC"},
    {0x2007, "RealAudio RACP"},
    {0x0130, "RealAudio SIPR"},
    {0x0160, "WMA7"},
    {0x0161, "WMA8"},
    {0x0162, "WMA9"},
    {0x0163, "WMA10"},
    {0xF521, "PS2 PCM"},
    {0xF522, "PS2 ADPCM"},
};

// Points at a GUID constant defined elsewhere; the search compares the GUIDs themselves, not the
// addresses.
struct SubtypeName {
  const MediaGuid* subtype;
  const char* name;
};

// Reached only by a format tag that is neither in kAudioCodecs nor 1. Tag 0x2000, for one, is
// named by its tag whatever the subtype says.
constexpr SubtypeName kAudioSubtypes[] = {
    {&kSubtypeDolbyAc3, "Dolby AC3"},         {&kSubtypeDts, "DTS"},
    {&kSubtypeVorbis, "Vorbis (deprecated)"}, {&kSubtypeVorbis2, "Vorbis"},
    {&kSubtypeMp4a, "MPEG4 Audio"},           {&kSubtypeFlacFramed, "FLAC (framed)"},
};

// The SSF name keeps the spelling other players show.
constexpr SubtypeName kSubtitleSubtypes[] = {
    {&kUtf8Subtype, "UTF-8"},
    {&kSsaSubtype, "SubStation Alpha"},
    {&kAssSubtype, "Advanced SubStation Alpha"},
    {&kAss2Subtype, "Advanced SubStation Alpha"},
    {&kSsfSubtype, "Stuctured Subtitle Format"},
    {&kSubtypeUsf, "Universal Subtitle Format"},
    {&kSubtypeVobSub, "VobSub"},
};

// Linear search, first match wins. Null means "not in the table" and leaves the fallback to the
// caller: the hex tag for audio, empty text for subtitles.
const char* FindSubtypeName(const SubtypeName* table, std::size_t count, const MediaGuid& subtype) {
  for (std::size_t i = 0; i < count; ++i)
    if (*table[i].subtype == subtype) return table[i].name;
  return nullptr;
}

}  // namespace

// Tries the code table, then the Dirac subtype, then a plain number, and last the code's own
// characters.
Text GetVideoCodecName(const MediaGuid& subtype, std::uint32_t compression) {
  // Returns before the subtype is looked at, so a Dirac type with code 0 gets an empty name too.
  if (compression == 0) return Text();
  // The code's bytes in memory order, ASCII letters upper-cased.
  char key[4];
  // The lowest byte comes first: 0x34363268 gives 'h', '2', '6', '4' and, upper-cased, the key
  // "H264".
  for (int i = 0; i < 4; ++i) {
    const char byte = static_cast<char>(compression >> (8 * i));
    key[i] = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
  }
  // memcmp with a fixed length, because `key` has no terminator.
  for (const VideoCodec& codec : kVideoCodecs)
    if (std::memcmp(codec.key, key, 4) == 0) return Widen(codec.name);
  if (subtype == kSubtypeDiracVideo) return Widen("Dirac Video");
  // Small codes are numbers rather than characters: 3 is shown as "3", where its bytes would be a
  // control character and three zeros.
  if (compression < 256) return Decimal(compression);
  // "%c" of a zero byte ends the text there.
  std::size_t length = 0;
  while (length < 4 && key[length] != 0) ++length;
  // The explicit length keeps the view inside `key` when all four bytes are non-zero. The text is
  // the upper-cased copy, so an unlisted "abcd" appears as "ABCD".
  return Widen(std::string_view(key, length));
}

// The tag decides before the subtype does; the subtype only refines PCM or names a tag the table
// lacks.
Text GetAudioCodecName(const MediaGuid& subtype, std::uint16_t formatTag) {
  for (const AudioCodec& codec : kAudioCodecs)
    if (codec.tag == formatTag) return Widen(codec.name);
  // PCM before the subtype table: PCM carried under an AC3 or DTS subtype is
  // still PCM (S/PDIF pass-through), and says so.
  if (formatTag == 1) {
    if (subtype == kSubtypeDolbyAc3) return Widen("PCM (AC3)");
    if (subtype == kSubtypeDts) return Widen("PCM (DTS)");
    return Widen("PCM");
  }
  if (const char* name = FindSubtypeName(kAudioSubtypes, std::size(kAudioSubtypes), subtype))
    return Widen(name);
  // The last resort still identifies the format: an unlisted tag 0x1234 is shown as "0x1234".
  return ZT("0x") + Hex(formatTag, 4);
}

// Both ASS subtypes give the same name, so the text alone does not tell them apart.
Text GetSubtitleFormatName(const MediaGuid& subtype) {
  const char* name = FindSubtypeName(kSubtitleSubtypes, std::size(kSubtitleSubtypes), subtype);
  return name != nullptr ? Widen(name) : Text();
}

}  // namespace zorvi::describe
