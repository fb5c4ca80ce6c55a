#pragma once
// The local website (tools/devsite) of the integration tests: its ports, its
// test CA certificates and the public key of its manifests.

#include <cstdint>
#include <string>

namespace halvex::test {

struct Devsite {
    std::uint16_t http_port = 0;
    std::uint16_t https_port = 0;
    std::string ca_pem;  // signs the HTTPS server's certificate
    std::string other_ca_pem;  // signs nothing the server uses
    std::string manifest_key_pem;  // public half of the key its manifests are signed with (new each run)

    std::string http_origin() const { return "http://127.0.0.1:" + std::to_string(http_port); }
    // By name: Schannel matches DNS names only.
    std::string https_origin() const { return "https://localhost:" + std::to_string(https_port); }
};

// The running devsite, as ctest's "devsite" fixture started it. Outside
// ctest on Linux it is started here on first use and stopped at exit.
// Aborts the test program when there is none.
const Devsite& devsite();

// The bytes of the devsite's generated release files (/files/test/..., see
// tools/devsite/lib/release_files.js), and their SHA-256 in lowercase hex,
// computed chunk by chunk so that large sizes cost no memory.
std::string devsite_pattern(std::uint64_t size);
std::string devsite_pattern_sha256(std::uint64_t size);

}  // namespace halvex::test
