// The shared frame of the scripted COM objects: every interface is a part of its own that
// counts the references handed out and given back through it.
#pragma once

#include "state.h"

namespace scripted::detail {

struct ComObject {
    virtual ~ComObject() = default;
    // The part that answers riid, or null.
    virtual IUnknown* Find(REFIID riid) = 0;
    virtual InterfaceRefs* RefsOf(IUnknown* part) = 0;

    HRESULT Hand(REFIID riid, void** ppv);
    HRESULT Query(const std::string& from, REFIID riid, void** ppv);
};

ULONG AddRefPart(InterfaceRefs* refs);
ULONG ReleasePart(InterfaceRefs* refs);

} // namespace scripted::detail

// The three IUnknown methods of a part whose object is `owner` and whose counts are `refs`.
#define SCRIPTED_IUNKNOWN(part_name)                                           \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override \
    {                                                                          \
        return owner->Query(part_name, riid, ppv);                             \
    }                                                                          \
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefPart(refs); }     \
    ULONG STDMETHODCALLTYPE Release() override                                 \
    {                                                                          \
        Record r(std::string(part_name) + "::Release", "");                    \
        return ReleasePart(refs);                                              \
    }                                                                          \
    ComObject* owner = nullptr;                                                \
    InterfaceRefs* refs = nullptr
