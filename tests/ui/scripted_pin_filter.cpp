/*
 * Supplies a filter and its pins whose answers to DirectShow queries come from plain fields, so a
 * caller can set up connected, failing or incomplete cases. The filter owns its pins, and each pin
 * owns the media types it offers. EnumPins and EnumMediaTypes copy pointers to these into a new
 * enumerator, which fixes the list and its order at that moment. The pointed-to pins and types
 * must therefore stay in place while an enumerator is in use.
 */
#include "tests/ui/scripted_pin_filter.h"

#include <cwchar>

namespace zorvi::test {
namespace {

// A snapshot enumerator: the items with a reference each, handed out in order.
template <class Interface, class Item, class Copy>
class CSnapshotEnum : public Interface {
 public:
  // Takes no reference on the items; copy_ makes the caller's own reference or copy as each one is
  // handed out.
  CSnapshotEnum(std::vector<Item> items, Copy copy) : items_(std::move(items)), copy_(copy) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == __uuidof(Interface)) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the object no longer exists after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // With three items, asking for two gives two and S_OK; asking for two again gives the last one
  // and S_FALSE. Asking for none gives S_OK.
  template <class Out>
  HRESULT NextItems(ULONG count, Out* out, ULONG* fetched) {
    ULONG given = 0;
    while (given < count && position_ < items_.size()) out[given++] = copy_(items_[position_++]);
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  // Landing exactly on the end still succeeds. Skipping 5 of 3 items returns S_FALSE and leaves
  // the position past the end, so nothing more is given until Reset.
  STDMETHODIMP Skip(ULONG count) override {
    position_ += count;
    return position_ <= items_.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }

 protected:
  virtual ~CSnapshotEnum() = default;

 private:
  std::vector<Item> items_;
  Copy copy_;
  size_t position_ = 0;
  // This first reference belongs to whoever asked for the enumerator, which is why EnumPins and
  // EnumMediaTypes add none.
  ULONG references_ = 1;
};

IPin* AddRefPin(IPin* pin) {
  pin->AddRef();
  return pin;
}
using PinCopy = IPin* (*)(IPin*);

class CPinEnum : public CSnapshotEnum<IEnumPins, IPin*, PinCopy> {
 public:
  explicit CPinEnum(std::vector<IPin*> pins) : CSnapshotEnum(std::move(pins), &AddRefPin) {}
  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
    return NextItems(count, pins, fetched);
  }
  STDMETHODIMP Clone(IEnumPins**) override { return E_NOTIMPL; }
};

// The caller gets a separately allocated type to free, so the pin's own entry is untouched.
AM_MEDIA_TYPE* CopyType(const CMediaType* type) { return CreateMediaType(type); }
using TypeCopy = AM_MEDIA_TYPE* (*)(const CMediaType*);

class CTypeEnum : public CSnapshotEnum<IEnumMediaTypes, const CMediaType*, TypeCopy> {
 public:
  explicit CTypeEnum(std::vector<const CMediaType*> types)
      : CSnapshotEnum(std::move(types), &CopyType) {}
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    return NextItems(count, types, fetched);
  }
  STDMETHODIMP Clone(IEnumMediaTypes**) override { return E_NOTIMPL; }
};

}  // namespace

STDMETHODIMP CScriptedPin::QueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IUnknown || riid == IID_IPin) {
    *ppv = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CScriptedPin::ConnectedTo(IPin** pin) {
  *pin = peer;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  peer->AddRef();
  return S_OK;
}

// The result is cleared first, so an unconnected pin leaves an empty type rather than stale
// pointers.
STDMETHODIMP CScriptedPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  *type = {};
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  return CopyMediaType(type, &connection);
}

STDMETHODIMP CScriptedPin::QueryPinInfo(PIN_INFO* info) {
  *info = {};
  if (infoFails) return E_FAIL;
  info->dir = direction_;
  // The cleared structure supplies the terminator when a long name is cut.
  wcsncpy(info->achName, name_.c_str(), MAX_PIN_NAME - 1);
  // Success with a null pFilter is a possible answer here; otherwise the caller must release the
  // filter.
  if (!infoWithoutFilter) {
    info->pFilter = filter_;
    filter_->AddRef();
  }
  return S_OK;
}

STDMETHODIMP CScriptedPin::QueryDirection(PIN_DIRECTION* direction) {
  *direction = direction_;
  return S_OK;
}

// The name doubles as the id, in memory the caller frees with CoTaskMemFree.
STDMETHODIMP CScriptedPin::QueryId(LPWSTR* id) {
  const size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*id == nullptr) return E_OUTOFMEMORY;
  std::wmemcpy(*id, name_.c_str(), name_.size() + 1);
  return S_OK;
}

STDMETHODIMP CScriptedPin::EnumMediaTypes(IEnumMediaTypes** types) {
  std::vector<const CMediaType*> list;
  for (const CMediaType& type : offered) list.push_back(&type);
  *types = new CTypeEnum(std::move(list));
  return S_OK;
}

CScriptedPin& CScriptedFilter::AddPin(const std::wstring& name, PIN_DIRECTION direction) {
  // Each pin is allocated separately, so the returned reference survives later additions.
  pins_.push_back(std::make_unique<CScriptedPin>(this, name, direction));
  return *pins_.back();
}

STDMETHODIMP CScriptedFilter::QueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter ||
      riid == IID_IBaseFilter) {
    *ppv = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CScriptedFilter::GetClassID(CLSID* clsid) {
  if (classIdFails) return E_NOTIMPL;
  *clsid = clsid_;
  return S_OK;
}

STDMETHODIMP CScriptedFilter::GetState(DWORD, FILTER_STATE* state) {
  *state = State_Stopped;
  return S_OK;
}

STDMETHODIMP CScriptedFilter::GetSyncSource(IReferenceClock** clock) {
  *clock = nullptr;
  return S_OK;
}

STDMETHODIMP CScriptedFilter::EnumPins(IEnumPins** pins) {
  std::vector<IPin*> list;
  for (const auto& pin : pins_) list.push_back(pin.get());
  *pins = new CPinEnum(std::move(list));
  return S_OK;
}

STDMETHODIMP CScriptedFilter::QueryFilterInfo(FILTER_INFO* info) {
  *info = {};
  wcsncpy(info->achName, name_.c_str(), MAX_FILTER_NAME - 1);
  info->pGraph = graph_;
  if (graph_ != nullptr) graph_->AddRef();
  return S_OK;
}

STDMETHODIMP CScriptedFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  // Held without a reference, since a graph holds its filters and a reference back would form a
  // cycle. Leaving with a null name keeps the old one.
  graph_ = graph;
  if (name != nullptr) name_ = name;
  return S_OK;
}

}  // namespace zorvi::test
