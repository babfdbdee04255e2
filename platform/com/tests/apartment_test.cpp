// Apartments are per thread, counted, and keep the model they were entered with. Each
// case runs on a fresh thread so that no state carries over between cases.
#include <gtest/gtest.h>

#include <thread>

#include "com.h"

namespace {

template <typename Body>
void OnFreshThread(Body body) {
    std::thread thread(body);
    thread.join();
}

TEST(Apartment, CountsEntriesAndLeavesOnTheLastUninitialize) {
    OnFreshThread([] {
        EXPECT_FALSE(platform::com::ThreadHasApartment());
        EXPECT_EQ(S_OK, CoInitialize(nullptr));
        EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
        EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        CoUninitialize();
        CoUninitialize();
        EXPECT_TRUE(platform::com::ThreadHasApartment());
        CoUninitialize();
        EXPECT_FALSE(platform::com::ThreadHasApartment());
        // An extra call has nothing to leave and does not go below zero.
        CoUninitialize();
        EXPECT_EQ(S_OK, CoInitialize(nullptr));
        CoUninitialize();
        EXPECT_FALSE(platform::com::ThreadHasApartment());
    });
}

TEST(Apartment, OtherModelIsRefusedAndNotCounted) {
    OnFreshThread([] {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitialize(nullptr));
        EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        CoUninitialize();
        CoUninitialize();
        EXPECT_FALSE(platform::com::ThreadHasApartment());
        // Once left, the thread may enter with the other model.
        EXPECT_EQ(S_OK, CoInitialize(nullptr));
        CoUninitialize();
    });
}

TEST(Apartment, BadArgumentsAreRefused) {
    OnFreshThread([] {
        int reserved = 0;
        EXPECT_EQ(E_INVALIDARG, CoInitialize(&reserved));
        EXPECT_EQ(E_INVALIDARG, CoInitializeEx(nullptr, 0x100));
        EXPECT_FALSE(platform::com::ThreadHasApartment());
    });
}

TEST(Apartment, BelongsToOneThread) {
    OnFreshThread([] {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        bool other_has_one = true;
        HRESULT other_first = E_FAIL;
        OnFreshThread([&] {
            other_has_one = platform::com::ThreadHasApartment();
            other_first = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            CoUninitialize();
        });
        EXPECT_FALSE(other_has_one);
        EXPECT_EQ(S_OK, other_first);
        EXPECT_TRUE(platform::com::ThreadHasApartment());
        CoUninitialize();
    });
}

TEST(TaskMemory, BlocksAreUsableAndNullIsFreed) {
    void* empty = CoTaskMemAlloc(0);
    EXPECT_NE(nullptr, empty);
    CoTaskMemFree(empty);
    auto* block = static_cast<unsigned char*>(CoTaskMemAlloc(4096));
    ASSERT_NE(nullptr, block);
    for (int i = 0; i < 4096; ++i) block[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(0xFF, block[255]);
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
}

}  // namespace
