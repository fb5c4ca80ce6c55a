/*
 * Builds the descriptor for the protected data folder and judges descriptors already read into
 * memory. Both judgements run in the same order, owner first and then the DACL through read_dacl,
 * and stop at the first finding. The root is compared with a freshly built copy of the expected
 * descriptor, while entries below it are walked ACE by ACE. For Wine, the same data is turned into
 * plain text and numbers without a verdict. ACL and SID pointers taken from a descriptor point
 * into it, so the descriptor must outlive them.
 */
#include "platform/win32/security_descriptor.hpp"

#include "base/try.hpp"
#include "platform/win32/errors.hpp"

#include <cstring>
#include <optional>
#include <sddl.h>
#include <string>

namespace halvex::platform::win32 {
namespace {

// No owner is not a trusted owner.
IoResult<bool> trusted_owner(PSECURITY_DESCRIPTOR descriptor)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    // A missing or unreadable owner is a plain false, which callers report as a finding. An error
    // result means only that the comparison SIDs could not be built.
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner) return false;
    return well_known_sid(owner);
}

// A SID of an ACE, which must lie inside the entry; null when it does not.
PSID ace_sid(void* ace)
{
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // 12 bytes cover the 4-byte header, the 4-byte mask and the first 4 bytes of the SID, so the
    // count byte read below lies inside the entry.
    if (header->AceSize < 12) return nullptr;
    PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    const auto* sid_bytes = static_cast<const BYTE*>(sid);
    // Byte 1 of a SID is its sub-authority count. The size is 8 for header and mask, 8 for the
    // fixed SID part and 4 per sub-authority: Administrators (S-1-5-32-544) has two and needs 24
    // bytes, so an AceSize of 20 is refused. This bound comes before IsValidSid, so that call does
    // not read past the entry.
    if (8u + 8u + 4u * sid_bytes[1] > header->AceSize || !IsValidSid(sid)) return nullptr;
    return sid;
}

std::optional<std::string> sid_text(PSID sid)
{
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return std::nullopt;
    std::string result = from_wide(text);
    LocalFree(text);
    return result;
}

IoResult<std::string> current_user_sid()
{
    auto cannot = [](DWORD err) {
        return std::unexpected(with_context("Cannot read the user of this process", numbered_error(err)));
    };
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return cannot(GetLastError());
    // TokenUser returns the structure followed by the SID it points to. Room for the largest SID
    // makes a separate size query unnecessary, but User.Sid is valid only while this buffer is.
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    BOOL ok = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    // Saved before CloseHandle, which may overwrite the last error.
    DWORD err = GetLastError();
    CloseHandle(token);
    if (!ok) return cannot(err);
    auto text = sid_text(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    if (!text) return cannot(GetLastError());
    return *text;
}

}  // namespace

std::expected<SecurityDescriptor, DWORD> security_descriptor_from_sddl(const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return std::unexpected(GetLastError());
    return SecurityDescriptor(descriptor);
}

IoResult<SecurityDescriptor> protected_security_descriptor()
{
    auto descriptor = security_descriptor_from_sddl(protected_sddl);
    if (!descriptor)
        return std::unexpected(
            with_context("Cannot create protected security descriptor", numbered_error(descriptor.error())));
    // The descriptor is move-only and sits inside an expected with another error type, so it must
    // be moved out explicitly.
    return std::move(*descriptor);
}

// The result borrows: acl points into the descriptor and must not be freed or used after it.
IoResult<Dacl> read_dacl(PSECURITY_DESCRIPTOR descriptor)
{
    auto invalid = [] { return std::unexpected(security_finding(SecurityFinding::InvalidDacl)); };
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    Dacl dacl;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl.acl, &defaulted)) return invalid();
    if (!present || !dacl.acl || defaulted) return invalid();
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &dacl.control, &revision)) return invalid();
    return dacl;
}

IoResult<TrustedSids> TrustedSids::make()
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    TrustedSids sids;
    // Builds S-1-5-32-544 (Administrators) and S-1-5-18 (Local System). If the second allocation
    // fails, the destructor of sids frees the first.
    if (!AllocateAndInitializeSid(
            &nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sids.administrators_)
        || !AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &sids.local_system_))
        return std::unexpected(with_context("Cannot construct security SID", numbered_error(GetLastError())));
    return sids;
}

TrustedSids::TrustedSids(TrustedSids&& other) noexcept
    : administrators_(other.administrators_)
    , local_system_(other.local_system_)
{
    // Cleared so that each SID is freed once; the moved-from object must not be asked contains(),
    // which would hand null to EqualSid.
    other.administrators_ = nullptr;
    other.local_system_ = nullptr;
}

TrustedSids::~TrustedSids()
{
    if (administrators_) FreeSid(administrators_);
    if (local_system_) FreeSid(local_system_);
}

bool TrustedSids::contains(PSID sid) const
{
    return EqualSid(sid, administrators_) || EqualSid(sid, local_system_);
}

IoResult<bool> well_known_sid(PSID sid)
{
    auto sids = TRY(TrustedSids::make());
    return sids.contains(sid);
}

IoResult<void> judge_root_security(PSECURITY_DESCRIPTOR descriptor, const std::filesystem::path& path)
{
    if (!TRY(trusted_owner(descriptor)))
        return std::unexpected(security_finding(SecurityFinding::UnsafeRootOwner, path));
    auto dacl = TRY(read_dacl(descriptor));
    // This flag blocks inheritance from the parent folder. It lives in the descriptor's control
    // word, not in the ACL, so the byte comparison below could not notice its absence.
    if (!(dacl.control & SE_DACL_PROTECTED))
        return std::unexpected(security_finding(SecurityFinding::UnprotectedRootDacl));
    auto expected_descriptor = TRY(protected_security_descriptor());
    auto expected = TRY(read_dacl(expected_descriptor.get()));
    // Equal sizes are established first, so memcmp stays within both ACLs. The match covers order,
    // flags and masks: the same two grants with Local System listed first are refused.
    if (dacl.acl->AclSize != expected.acl->AclSize || std::memcmp(dacl.acl, expected.acl, expected.acl->AclSize) != 0)
        return std::unexpected(security_finding(SecurityFinding::UnexpectedRootDacl, path));
    return {};
}

IoResult<void> judge_entry_security(PSECURITY_DESCRIPTOR descriptor, const std::filesystem::path& path)
{
    if (!TRY(trusted_owner(descriptor))) return std::unexpected(security_finding(SecurityFinding::UnsafeOwner, path));
    auto dacl = TRY(read_dacl(descriptor));
    auto sids = TRY(TrustedSids::make());
    // A DACL with no entries passes, since it grants access to nobody.
    for (DWORD i = 0; i < dacl.acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl.acl, i, &ace) || !ace)
            return std::unexpected(io_error(IoErrorKind::InvalidData, "Cannot inspect protected data ACE"));
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // Deny entries are refused as well, because only the plain access-allowed type is
        // accepted.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || header->AceSize < 12)
            return std::unexpected(security_finding(SecurityFinding::UnsafeAce, path));
        // The SID follows the 4-byte header and the 4-byte mask.
        PSID sid = ace_sid(ace);
        if (!sid) return std::unexpected(security_finding(SecurityFinding::UnsafeAce, path));
        if (!sids.contains(sid)) return std::unexpected(security_finding(SecurityFinding::UntrustedGrant, path));
    }
    return {};
}

// Collects instead of judging: deny entries and unfamiliar SIDs are recorded, in DACL order. A
// full-access grant to Local System becomes type 0, mask 0x1F01FF and SID "S-1-5-18". Failing to
// read the process user or the DACL is still an error.
IoResult<WineSecurityView> wine_security_view(PSECURITY_DESCRIPTOR descriptor)
{
    WineSecurityView view;
    view.current_user = TRY(current_user_sid());
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    // A missing owner leaves the field unset rather than failing, so the later judgement can
    // decide on it.
    if (GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner) view.owner = sid_text(owner);
    auto dacl = TRY(read_dacl(descriptor));
    for (DWORD i = 0; i < dacl.acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl.acl, i, &ace) || !ace)
            return std::unexpected(io_error(IoErrorKind::InvalidData, "Cannot inspect protected data ACE"));
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        AceView entry { header->AceType, 0, {} };
        // Allowed and denied entries share one layout; any other type is
        // judged by its type alone.
        if (entry.type == ACCESS_ALLOWED_ACE_TYPE || entry.type == ACCESS_DENIED_ACE_TYPE) {
            PSID sid = ace_sid(ace);
            auto text = sid ? sid_text(sid) : std::nullopt;
            // An unreadable entry is judged as one of an unknown type.
            if (!text)
                entry.type = 0xFF;
            else
                entry.sid = std::move(*text);
            entry.mask = static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask;
        }
        view.aces.push_back(std::move(entry));
    }
    return view;
}

}  // namespace halvex::platform::win32
