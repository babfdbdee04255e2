// CoCreateInstance over the class table: every way it fails, and objects it makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "com.h"

namespace {

// The ids share their first field, so a lookup that compared only Data1 would take CLSID_Nobody,
// which is not registered here, for one of the others.
DEFINE_PLATFORM_GUID(CLSID_TestObject, 0x1B2D3A40, 0x0001, 0x4C00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
DEFINE_PLATFORM_GUID(CLSID_StaticallyRegistered, 0x1B2D3A40, 0x0002, 0x4C00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x02);
DEFINE_PLATFORM_GUID(CLSID_Replaced, 0x1B2D3A40, 0x0003, 0x4C00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03);
DEFINE_PLATFORM_GUID(CLSID_Broken, 0x1B2D3A40, 0x0004, 0x4C00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04);
DEFINE_PLATFORM_GUID(CLSID_Nobody, 0x1B2D3A40, 0x0005, 0x4C00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05);

// Nothing resets this between tests: an object leaked by one test fails that test's TearDown and
// the later ones too.
int live_objects = 0;

// A plain object that offers IUnknown and IPersist and cannot be aggregated.
class TestObject final : public IPersist {
public:
    explicit TestObject(int tag) : tag_(tag) { ++live_objects; }
    ~TestObject() { --live_objects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IPersist) {
            *ppv = static_cast<IPersist*>(this);
            // The pointer handed out carries a reference of its own, which the caller must
            // release.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied out first, because refs_ is gone once the object has deleted itself.
        const ULONG left = refs_.Drop();
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
        // Puts the tag where a class id would go, so that a test can tell which creator made the
        // object; the other fields stay as the caller had them.
        id->Data1 = static_cast<DWORD>(tag_);
        return S_OK;
    }

private:
    platform::com::RefCount refs_;
    int tag_;
};

// Each Tag gives a separate plain function to register. The new object starts with one reference:
// a successful QueryInterface makes it two and the Release leaves the caller's one. When the
// interface is refused, the same Release goes from one to zero and deletes the object.
template <int Tag>
HRESULT CreateTestObject(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* object = new TestObject(Tag);
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// Fails after scribbling on the out pointer, as a careless class might.
HRESULT CreateBroken(IUnknown*, REFIID, void** ppv) {
    *ppv = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xDEAD));
    return E_OUTOFMEMORY;
}

// Registered while the program starts, before main and before the table's own file may
// have run its initialisers.
const bool static_registration = [] {
    platform::com::RegisterClassObject(CLSID_StaticallyRegistered, CreateTestObject<2>);
    return true;
}();

// Classes are registered once for the suite, while each test enters and leaves the apartment on
// the test's own thread.
class CreateInstance : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::com::RegisterClassObject(CLSID_TestObject, CreateTestObject<1>);
        platform::com::RegisterClassObject(CLSID_Broken, CreateBroken);
        platform::com::RegisterClassObject(CLSID_Replaced, CreateTestObject<3>);
        // The second registration under the same id must win: MakesObjectsOfRegisteredClasses
        // expects tag 4, not 3.
        platform::com::RegisterClassObject(CLSID_Replaced, CreateTestObject<4>);
    }
    void SetUp() override { ASSERT_EQ(S_OK, CoInitialize(nullptr)); }
    void TearDown() override {
        CoUninitialize();
        EXPECT_EQ(0, live_objects);
    }
};

// Not null, so that a null found after a call must have been written by it.
void* const kGarbage = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1234));

TEST_F(CreateInstance, FailuresNullTheOutPointer) {
    // Lives on the stack, so its first reference must never be released: reaching zero would call
    // delete on it.
    TestObject outer(0);
    const struct {
        const char* what;
        const CLSID* clsid;
        IUnknown* outer;
        DWORD context;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {"unknown class", &CLSID_Nobody, nullptr, CLSCTX_INPROC_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"out-of-process only", &CLSID_TestObject, nullptr, CLSCTX_LOCAL_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"interface not offered", &CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, &IID_IDispatch, E_NOINTERFACE},
        {"aggregation refused", &CLSID_TestObject, &outer, CLSCTX_INPROC_SERVER, &IID_IUnknown, CLASS_E_NOAGGREGATION},
        {"class fails", &CLSID_Broken, nullptr, CLSCTX_INPROC_SERVER, &IID_IUnknown, E_OUTOFMEMORY},
    };
    for (const auto& c : cases) {
        void* object = kGarbage;
        EXPECT_EQ(c.expected, CoCreateInstance(*c.clsid, c.outer, c.context, *c.iid, &object)) << c.what;
        // For CLSID_Broken the creator has left 0xDEAD here, so clearing the pointer before
        // calling the creator would not be enough.
        EXPECT_EQ(nullptr, object) << c.what;
    }
    EXPECT_EQ(E_POINTER, CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr));
    EXPECT_EQ(1, live_objects);  // only `outer`
}

// SetUp entered an apartment on the test's thread only. The class is registered and the context
// allows it, so the new thread's missing apartment is the one reason to fail.
TEST_F(CreateInstance, NeedsAnApartmentOnTheCallingThread) {
    HRESULT hr = S_OK;
    void* object = kGarbage;
    std::thread other([&] { hr = CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IUnknown, &object); });
    other.join();
    EXPECT_EQ(CO_E_NOTINITIALIZED, hr);
    EXPECT_EQ(nullptr, object);
}

TEST_F(CreateInstance, MakesObjectsOfRegisteredClasses) {
    const struct {
        const CLSID* clsid;
        DWORD tag;
    } cases[] = {{&CLSID_TestObject, 1}, {&CLSID_StaticallyRegistered, 2}, {&CLSID_Replaced, 4}};
    for (const auto& c : cases) {
        IPersist* persist = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist,
                                         reinterpret_cast<void**>(&persist)));
        ASSERT_NE(nullptr, persist);
        CLSID id{};
        EXPECT_EQ(S_OK, persist->GetClassID(&id));
        EXPECT_EQ(c.tag, id.Data1);
        // Zero shows that the caller held the only reference, with none kept by the creator or the
        // class table.
        EXPECT_EQ(0u, persist->Release());
    }
}

}  // namespace
