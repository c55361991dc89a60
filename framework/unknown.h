// Reference-counted COM objects with a non-delegating IUnknown, so that any
// object can be aggregated by an outer one (the class factory passes the outer
// unknown on creation).
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace zorvi {

// The IUnknown of an object as itself, whatever its owner.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Base of every COM object. The interfaces a derived class implements pass
// their IUnknown methods to GetOwner() (DECLARE_IUNKNOWN): the outer unknown
// when aggregated, the object's own non-delegating unknown otherwise. The
// object is deleted when its own count drops to zero.
class CUnknown : public INonDelegatingUnknown {
 public:
  explicit CUnknown(IUnknown* outer);
  virtual ~CUnknown();
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  // Answers IID_IUnknown with the non-delegating unknown; derived classes add
  // their interfaces and call this last.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  IUnknown* GetOwner() const { return m_pUnknown; }
  // The non-delegating unknown as an IUnknown: what an aggregating object
  // holds, and the owner of an object that is not aggregated.
  IUnknown* GetNonDelegatingUnknown() { return &m_nonDelegating; }

  // Objects alive in this module (DllCanUnloadNow answers S_OK at zero).
  static LONG ObjectsActive();

 protected:
  volatile LONG m_cRef = 0;

 private:
  // A real IUnknown whose methods are the non-delegating ones (no cast of
  // one interface into another).
  class CNonDelegatingUnknown : public IUnknown {
   public:
    explicit CNonDelegatingUnknown(CUnknown* object) : m_object(object) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      return m_object->NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_object->NonDelegatingAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_object->NonDelegatingRelease(); }

   private:
    CUnknown* const m_object;
  };

  CNonDelegatingUnknown m_nonDelegating;
  IUnknown* const m_pUnknown;
};

// Hands out `unknown` (an interface of the object, already cast) through ppv
// with one reference.
HRESULT GetInterface(IUnknown* unknown, void** ppv);

}  // namespace zorvi

// The IUnknown methods of every interface a CUnknown-derived class implements.
#define DECLARE_IUNKNOWN                                                  \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {         \
    return GetOwner()->QueryInterface(riid, ppv);                         \
  }                                                                       \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); } \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
