// The owning media-type record and the task-memory helpers for AM_MEDIA_TYPE.
// A type handed out through an interface lives in COM task memory (format
// block included) and its receiver frees it.
#pragma once

#include <windows.h>
#include <strmif.h>

namespace zorvi {

// Frees the format block and the pUnk reference; the record itself stays.
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a record made by CreateMediaType (or any task-memory record).
void DeleteMediaType(AM_MEDIA_TYPE* type);
// A task-memory copy with its own format block; null when memory runs out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
// Deep copy into an empty record. E_OUTOFMEMORY leaves `target` without format.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);

// AM_MEDIA_TYPE that owns its format block (task memory) and pUnk reference.
// A copy that cannot get memory for the format is left invalid (no major
// type), so a lost format block never passes for a real type.
class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* majorType);
  CMediaType(const AM_MEDIA_TYPE& type);  // NOLINT: converts like the record it wraps
  CMediaType(const CMediaType& type);
  ~CMediaType();

  CMediaType& operator=(const CMediaType& type);
  CMediaType& operator=(const AM_MEDIA_TYPE& type);
  // Same major type, subtype, format type and format bytes.
  bool operator==(const CMediaType& type) const;
  bool operator!=(const CMediaType& type) const { return !(*this == type); }

  HRESULT Set(const AM_MEDIA_TYPE& type);
  bool IsValid() const { return majortype != GUID_NULL; }

  void SetType(const GUID* type) { majortype = *type; }
  void SetSubtype(const GUID* type) { subtype = *type; }
  void SetFormatType(const GUID* type) { formattype = *type; }

  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // Replaces the format block with a copy of `format`; false when out of memory.
  bool SetFormat(const BYTE* format, ULONG length);
  // A format block of `length` bytes (the old one if it has that size, else a
  // new zeroed one); null when out of memory.
  BYTE* AllocFormatBuffer(ULONG length);
  // Resizes the format block keeping its leading bytes; null when out of memory
  // (the old block then stays).
  BYTE* ReallocFormatBuffer(ULONG length);
  void ResetFormatBuffer();

  void SetSampleSize(ULONG size);
  ULONG GetSampleSize() const { return lSampleSize; }
  void SetVariableSize() { bFixedSizeSamples = FALSE; }
  void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
  bool IsFixedSize() const { return bFixedSizeSamples != FALSE; }

  // Major type, subtype or format type left as GUID_NULL (a wildcard).
  bool IsPartiallySpecified() const;
  // Equal to `partial` in every GUID that `partial` specifies, and in the format
  // when `partial` has a format type and a format block.
  bool MatchesPartial(const CMediaType* partial) const;

  // Back to the empty state: no types, no format, fixed samples of size 1.
  void InitMediaType();

 private:
  void Free() { FreeMediaType(*this); }
};

}  // namespace zorvi
