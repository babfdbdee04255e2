/*
 * Answers QueryInterface, AddRef and Release for the parts of every scripted object: the object
 * finds the part, and the part's own counts take the reference, so that each interface's balance
 * can be read apart from the others.
 */
#include "com_object.h"

namespace scripted::detail {

HRESULT ComObject::Hand(REFIID riid, void** ppv)
{
    IUnknown* part = Find(riid);
    if (part == nullptr) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    RefsOf(part)->handed++;
    *ppv = part;
    return S_OK;
}

HRESULT ComObject::Query(const std::string& from, REFIID riid, void** ppv)
{
    Record r(from + "::QueryInterface", Guid(riid));
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (r.failed) {
        *ppv = nullptr;
        return static_cast<HRESULT>(r.result);
    }
    return Hand(riid, ppv);
}

ULONG AddRefPart(InterfaceRefs* refs)
{
    Log(refs->name + "::AddRef()");
    refs->handed++;
    return static_cast<ULONG>(refs->handed - refs->released);
}

// Nothing is ever destroyed: a release too many is counted, never a use after free.
ULONG ReleasePart(InterfaceRefs* refs)
{
    refs->released++;
    // Two handed out and three given back leave -1, which the caller sees as 0.
    long left = refs->handed - refs->released;
    return left > 0 ? static_cast<ULONG>(left) : 0;
}

} // namespace scripted::detail
