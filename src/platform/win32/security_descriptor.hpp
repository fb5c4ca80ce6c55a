#pragma once
// Judgement of the security of the data folder, as functions over a security
// descriptor in memory, so that it is tested on descriptors built from SDDL
// where the file system cannot report real ones (Wine).

#include "base/io_error.hpp"
#include "platform/wine_file_security.hpp"

#include <windows.h>

#include <filesystem>
#include <memory>

namespace halvex::platform::win32 {

struct LocalFreeDeleter {
    void operator()(void* p) const
    {
        if (p) LocalFree(p);
    }
};
// A descriptor allocated by the system, freed with its local free.
using SecurityDescriptor = std::unique_ptr<void, LocalFreeDeleter>;

// SDDL text to a self-relative descriptor (revision 1); the Win32 error number
// on failure.
std::expected<SecurityDescriptor, DWORD> security_descriptor_from_sddl(const wchar_t* sddl);

// Owner Administrators, a protected DACL with full access for Administrators
// and Local System inherited by files and folders, no group and no SACL.
inline constexpr wchar_t protected_sddl[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
IoResult<SecurityDescriptor> protected_security_descriptor();

struct Dacl {
    PACL acl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
};
// The DACL, which must be present, not null and not defaulted, and the
// control flags.
IoResult<Dacl> read_dacl(PSECURITY_DESCRIPTOR descriptor);

// The two trusted principals: Administrators and Local System.
class TrustedSids {
public:
    static IoResult<TrustedSids> make();
    TrustedSids(TrustedSids&& other) noexcept;
    TrustedSids(const TrustedSids&) = delete;
    TrustedSids& operator=(const TrustedSids&) = delete;
    TrustedSids& operator=(TrustedSids&&) = delete;
    ~TrustedSids();

    bool contains(PSID sid) const;

private:
    TrustedSids() = default;
    PSID administrators_ = nullptr;
    PSID local_system_ = nullptr;
};

// Whether the SID is Administrators or Local System.
IoResult<bool> well_known_sid(PSID sid);

// The data folder itself: trusted owner, protected DACL equal byte for byte
// to that of the protected descriptor.
IoResult<void> judge_root_security(PSECURITY_DESCRIPTOR descriptor, const std::filesystem::path& path);
// An entry below it: trusted owner, and only access-allowed entries for the
// trusted principals (masks and inheritance are not judged).
IoResult<void> judge_entry_security(PSECURITY_DESCRIPTOR descriptor, const std::filesystem::path& path);

// Owner and DACL of a descriptor, and the user of this process, as plain
// values for the stand-in judgement of Wine-made security.
IoResult<WineSecurityView> wine_security_view(PSECURITY_DESCRIPTOR descriptor);

}  // namespace halvex::platform::win32
