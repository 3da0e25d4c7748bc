// The apartment owner leaves what it entered, and only that: CoInitializeEx answers S_OK on a
// thread in no apartment, S_FALSE on one already in the same kind, RPC_E_CHANGED_MODE on one in
// the other kind.

#include "launcher/win32/com_apartment_win.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Runs `check` on a fresh thread, which starts in no apartment.
template <class Check>
void on_new_thread(Check check) {
    std::thread(check).join();
}

// Whether the calling thread is in a single-threaded apartment now; leaves it as it was.
bool in_single_threaded_apartment() {
    const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(again)) CoUninitialize();
    return again == S_FALSE;
}

}  // namespace

TEST(ComApartment, EnteredForItsLifeAndLeftWhenItGoes) {
    on_new_thread([] {
        {
            const com_apartment apartment;
            EXPECT_TRUE(in_single_threaded_apartment());
        }
        EXPECT_FALSE(in_single_threaded_apartment());
    });
}

TEST(ComApartment, NestedOwnersLeaveOnlyTheirOwnEntry) {
    on_new_thread([] {
        const com_apartment outer;
        { const com_apartment inner; }
        EXPECT_TRUE(in_single_threaded_apartment());
    });
}

TEST(ComApartment, AThreadInTheOtherKindIsLeftAsItWas) {
    on_new_thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        { const com_apartment apartment; }
        // Still in the multithreaded apartment: entering it again is only counted.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        CoUninitialize();
        CoUninitialize();
    });
}
