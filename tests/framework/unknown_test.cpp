/*
 * Tests how CUnknown counts references, finds interfaces and deletes itself, using three small
 * classes: one with an interface of its own, one that aggregates it, and one that queries itself
 * while being destroyed. COuter passes its own unknown to CInner, so calls through the inner
 * IPersist come back to the outer object. It controls the inner object's life through the
 * non-delegating unknown. The destructors raise a counter that belongs to the test, which
 * therefore has to outlive the objects.
 */
#include "framework/unknown.h"

#include <gtest/gtest.h>

#include <new>

namespace zorvi {
namespace {

constexpr CLSID kInnerClass = {0x5e1d0a20, 0x6a3b, 0x4c1e, {0x9f, 0x2d, 0x7a, 0, 0, 0, 0, 0x20}};

// An object with one interface of its own, aggregatable.
class CInner : public CUnknown, public IPersist {
 public:
  // A null outer makes the object stand alone; otherwise its interfaces delegate to that object.
  explicit CInner(IUnknown* outer, int* destroyed) : CUnknown(outer), m_destroyed(destroyed) {}
  ~CInner() override { ++*m_destroyed; }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The cast picks the IPersist base, whose address differs from that of the CUnknown base.
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP GetClassID(CLSID* clsid) override {
    *clsid = kInnerClass;
    return S_OK;
  }

 private:
  int* m_destroyed;
};

// An object that exposes the inner object's IPersist as its own.
class COuter : public CUnknown {
 public:
  explicit COuter(int* destroyed) : CUnknown(nullptr), m_destroyed(destroyed) {
    m_inner = new CInner(GetOwner(), destroyed);
    m_innerUnknown = m_inner->GetNonDelegatingUnknown();
    // The one reference COuter holds on the inner object. New objects start at a count of zero, so
    // without it nothing would keep the inner one.
    m_innerUnknown->AddRef();
  }
  ~COuter() override {
    // Gives back the constructor's reference, which destroys the inner object before the outer one
    // counts itself.
    m_innerUnknown->Release();
    ++*m_destroyed;
  }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // Has to go through the non-delegating unknown. The inner object's ordinary QueryInterface
    // would lead back here and never end.
    if (riid == IID_IPersist) return m_innerUnknown->QueryInterface(riid, ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  LONG References() const { return m_cRef; }
  CInner* Inner() const { return m_inner; }

 private:
  int* m_destroyed;
  CInner* m_inner;
  IUnknown* m_innerUnknown;
};

// Hands out and releases its own interface in the destructor.
class CSelfReleasing : public CUnknown {
 public:
  explicit CSelfReleasing(int* destroyed) : CUnknown(nullptr), m_destroyed(destroyed) {}
  ~CSelfReleasing() override {
    IUnknown* self = nullptr;
    // Raises the count again inside the destructor, and the Release below brings it back down.
    // That must not start a second delete.
    NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self));
    self->Release();
    ++*m_destroyed;
  }

 private:
  int* m_destroyed;
};

TEST(UnknownTest, AggregatedInterfacesDelegateToTheOuterObject) {
  const LONG before = CUnknown::ObjectsActive();
  int destroyed = 0;
  auto* outer = new COuter(&destroyed);
  IUnknown* outerUnknown = outer->GetNonDelegatingUnknown();
  outerUnknown->AddRef();
  EXPECT_EQ(CUnknown::ObjectsActive(), before + 2);

  IPersist* persist = nullptr;
  ASSERT_EQ(outerUnknown->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
  EXPECT_EQ(persist, static_cast<IPersist*>(outer->Inner()));
  // One reference from the AddRef above and one from the query for IPersist.
  EXPECT_EQ(outer->References(), 2) << "the inner interface counts on the outer object";
  CLSID clsid;
  ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, kInnerClass);

  // Identity: IUnknown through the inner interface is the outer's.
  IUnknown* identity = nullptr;
  ASSERT_EQ(persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, outerUnknown);
  identity->Release();

  persist->Release();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(outerUnknown->Release(), 0u);
  // The outer and the inner destructor each add one to the same counter.
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(CUnknown::ObjectsActive(), before);
}

TEST(UnknownTest, QueryInterfaceResults) {
  int destroyed = 0;
  auto* inner = new CInner(nullptr, &destroyed);
  IUnknown* unknown = inner->GetNonDelegatingUnknown();
  unknown->AddRef();

  IUnknown* same = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&same)), S_OK);
  EXPECT_EQ(same, unknown);
  same->Release();

  // Starts as non-null so that the check below can see the failed query clear it.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(unknown->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // Not aggregated: the interface's IUnknown is the object's own.
  IPersist* persist = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
  // The one left is the AddRef at the start of the test.
  EXPECT_EQ(persist->Release(), 1u);
  EXPECT_EQ(unknown->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(UnknownTest, DestructorThatUsesItsOwnInterfacesDeletesOnce) {
  const LONG before = CUnknown::ObjectsActive();
  int destroyed = 0;
  auto* object = new CSelfReleasing(&destroyed);
  // Takes the count from 0 to 1 and back, which sets off the delete.
  object->NonDelegatingAddRef();
  object->NonDelegatingRelease();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(CUnknown::ObjectsActive(), before);
}

}  // namespace
}  // namespace zorvi
