// Random bytes: ProcessPrng when the system has it (looked up at run time:
// no import library names it, and older systems lack it), else BCryptGenRandom.

#include "platform/random.hpp"

#include <windows.h>

#include <algorithm>
#include <bcrypt.h>
#include <cstdlib>

namespace halvex::platform {
namespace {

using ProcessPrngFn = BOOL(WINAPI*)(PBYTE, SIZE_T);

ProcessPrngFn process_prng()
{
    static const ProcessPrngFn fn = [] {
        HMODULE module = LoadLibraryW(L"bcryptprimitives.dll");
        if (!module) return ProcessPrngFn(nullptr);
        return reinterpret_cast<ProcessPrngFn>(reinterpret_cast<void*>(GetProcAddress(module, "ProcessPrng")));
    }();
    return fn;
}

}  // namespace

std::string random_bytes(std::size_t count)
{
    std::string out(count, '\0');
    auto* data = reinterpret_cast<PBYTE>(out.data());
    if (auto fn = process_prng()) {
        if (!fn(data, count)) std::abort();
        return out;
    }
    std::size_t filled = 0;
    while (filled < count) {
        ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(count - filled, 1u << 30));
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, data + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            std::abort();
        filled += chunk;
    }
    return out;
}

}  // namespace halvex::platform
