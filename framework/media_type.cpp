/*
 * Manages AM_MEDIA_TYPE records whose format block is COM task memory and whose pUnk is a counted
 * reference. The free functions do the copying and freeing, and CMediaType builds on them: its
 * constructors and assignments go through Set, and its destructor through FreeMediaType. The
 * format setters replace the block through ResetFormatBuffer, which keeps pointer and length in
 * step.
 */
#include "framework/media_type.h"

#include <cstring>

namespace zorvi {

void FreeMediaType(AM_MEDIA_TYPE& type) {
  if (type.pbFormat != nullptr) CoTaskMemFree(type.pbFormat);
  // The cleared fields make a second call on the same record do nothing.
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (type.pUnk != nullptr) type.pUnk->Release();
  type.pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return;
  FreeMediaType(*type);
  CoTaskMemFree(type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  if (target == nullptr || source == nullptr) return E_POINTER;
  *target = *source;
  // The structure assignment above copied the source's block pointer; it is dropped at once so
  // that the two records never both free one block.
  target->pbFormat = nullptr;
  target->cbFormat = 0;
  if (source->cbFormat != 0 && source->pbFormat != nullptr) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (target->pbFormat == nullptr) {
      // The copied pUnk has no AddRef yet. Left in place, a later FreeMediaType would release a
      // reference this record does not own.
      target->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    target->cbFormat = source->cbFormat;
  }
  if (target->pUnk != nullptr) target->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
  if (source == nullptr) return nullptr;
  auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (type == nullptr) return nullptr;
  if (FAILED(CopyMediaType(type, source))) {
    // The failed copy left neither block nor reference behind, so only the record itself is freed.
    CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID* majorType) {
  InitMediaType();
  majortype = *majorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& type) {
  // Set frees the old contents first, so the fields must hold null pointers before it runs; the
  // copy constructor needs this too.
  InitMediaType();
  Set(type);
}

CMediaType::CMediaType(const CMediaType& type) : AM_MEDIA_TYPE() {
  InitMediaType();
  Set(type);
}

CMediaType::~CMediaType() { Free(); }

CMediaType& CMediaType::operator=(const CMediaType& type) {
  // The HRESULT is dropped here; a caller that must know of a failed copy uses Set or tests
  // IsValid afterwards.
  Set(type);
  return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
  Set(type);
  return *this;
}

bool CMediaType::operator==(const CMediaType& type) const {
  if (majortype != type.majortype || subtype != type.subtype || formattype != type.formattype ||
      cbFormat != type.cbFormat) {
    return false;
  }
  // An empty format is settled before memcmp, which must not be given null pointers. Sample size,
  // the flags and pUnk take no part in the comparison.
  return cbFormat == 0 || std::memcmp(pbFormat, type.pbFormat, cbFormat) == 0;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type) {
  // Without this test, self-assignment would free the very block it is about to copy.
  if (&type == this) return S_OK;
  Free();
  const HRESULT hr = CopyMediaType(this, &type);
  if (FAILED(hr)) InitMediaType();
  return hr;
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
  if (length == 0 || format == nullptr) {
    ResetFormatBuffer();
    return true;
  }
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (block == nullptr) return false;
  // The copy is made before the old block goes, so `format` may point into the current block, and
  // a failed allocation leaves the old format unchanged.
  std::memcpy(block, format, length);
  ResetFormatBuffer();
  pbFormat = block;
  cbFormat = length;
  return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  if (length == 0) {
    ResetFormatBuffer();
    return nullptr;
  }
  // A block of the right size is returned with its old contents, not zeroed, so the caller must
  // write each byte it relies on.
  if (pbFormat != nullptr && cbFormat == length) return pbFormat;
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, length);
  ResetFormatBuffer();
  pbFormat = block;
  cbFormat = length;
  return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  if (length == 0) {
    ResetFormatBuffer();
    return nullptr;
  }
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, length);
  // Growing from 40 to 88 bytes copies 40 and leaves 48 zero; shrinking from 88 to 40 copies the
  // first 40.
  if (pbFormat != nullptr) std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
  ResetFormatBuffer();
  pbFormat = block;
  cbFormat = length;
  return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
  if (pbFormat != nullptr) CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

void CMediaType::SetSampleSize(ULONG size) {
  if (size == 0) {
    // Only the flag changes here; lSampleSize keeps its former value, which GetSampleSize still
    // returns.
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
  }
}

bool CMediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

bool CMediaType::MatchesPartial(const CMediaType* partial) const {
  // The wildcard works one way: GUID_NULL in `partial` matches anything, but GUID_NULL in this
  // type does not match a GUID that `partial` specifies.
  if (partial->majortype != GUID_NULL && majortype != partial->majortype) return false;
  if (partial->subtype != GUID_NULL && subtype != partial->subtype) return false;
  if (partial->formattype != GUID_NULL) {
    if (formattype != partial->formattype) return false;
    if (partial->cbFormat != 0 && partial->pbFormat != nullptr) {
      // Equal lengths are required first, so that memcmp reads within both blocks.
      if (cbFormat != partial->cbFormat) return false;
      if (std::memcmp(pbFormat, partial->pbFormat, cbFormat) != 0) return false;
    }
  }
  return true;
}

void CMediaType::InitMediaType() {
  // Overwrites the pointers without freeing them, so the record must own nothing at this point;
  // Set calls it only after Free and a failed copy.
  std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
  lSampleSize = 1;
  bFixedSizeSamples = TRUE;
}

}  // namespace zorvi
