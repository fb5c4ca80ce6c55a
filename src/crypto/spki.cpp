// A DER reader for exactly one structure: the SubjectPublicKeyInfo of an
// Ed25519 key. DER is strict (definite, minimal lengths), and so is this.

#include "base/try.hpp"
#include "crypto/ed25519.hpp"

#include <algorithm>

namespace halvex::crypto {
namespace {

constexpr std::uint8_t tag_sequence = 0x30;
constexpr std::uint8_t tag_oid = 0x06;
constexpr std::uint8_t tag_bit_string = 0x03;

// 1.3.101.112 in DER.
constexpr std::array<std::uint8_t, 3> ed25519_oid = { 0x2b, 0x65, 0x70 };

using Span = std::span<const std::uint8_t>;

// Reads the elements of one level in order. The contents come back as a view into the caller's
// bytes, and a nested level gets a reader of its own. After an error the position may already be
// past the tag, so the reader is not to be used further.
class DerReader {
public:
    explicit DerReader(Span data)
        : m_data(data)
    {
    }

    // Lets the caller refuse bytes left over after the last expected element.
    bool at_end() const { return m_pos == m_data.size(); }

    // The contents of the next element, which must carry `tag`.
    IoResult<Span> read(std::uint8_t tag, std::string_view what)
    {
        if (m_pos >= m_data.size()) return invalid_data(std::string(what) + " missing");
        if (m_data[m_pos] != tag)
            return invalid_data(std::string(what) + ": unexpected tag " + std::to_string(m_data[m_pos]));
        ++m_pos;
        if (m_pos >= m_data.size()) return invalid_data(std::string(what) + ": length missing");
        std::size_t length = m_data[m_pos++];
        // A clear high bit means the byte is the length itself. Otherwise its low seven bits count
        // the length bytes that follow: 0x82 0x01 0x00 gives a count of 2 and a length of 256.
        if (length & 0x80) {
            std::size_t count = length & 0x7f;
            if (count == 0) return invalid_data(std::string(what) + ": indefinite length");
            // Two bytes reach 65535, so the shifts below cannot overflow.
            if (count > 2) return invalid_data(std::string(what) + ": length too large");
            // m_pos never exceeds the size, so this subtraction cannot wrap, whereas adding count
            // or length to m_pos might.
            if (m_data.size() - m_pos < count) return invalid_data(std::string(what) + ": length truncated");
            length = 0;
            for (std::size_t i = 0; i < count; ++i)
                length = (length << 8) | m_data[m_pos++];
            // Minimal form only: the long form starts at 128 and has no leading zero byte.
            if (length < 0x80 || (count == 2 && length < 0x100))
                return invalid_data(std::string(what) + ": length not in minimal form");
        }
        if (m_data.size() - m_pos < length) return invalid_data(std::string(what) + ": contents truncated");
        Span contents = m_data.subspan(m_pos, length);
        m_pos += length;
        return contents;
    }

private:
    Span m_data;
    std::size_t m_pos = 0;
};

}  // namespace

IoResult<Ed25519PublicKey> read_ed25519_spki(Span der)
{
    // An accepted key is 44 bytes: the algorithm takes 2 + 5, the bit string 2 + 33, and the outer
    // header 2 more.
    DerReader outer(der);
    Span info = TRY(outer.read(tag_sequence, "SubjectPublicKeyInfo"));
    if (!outer.at_end()) return invalid_data("bytes after the SubjectPublicKeyInfo");

    DerReader fields(info);
    Span algorithm = TRY(fields.read(tag_sequence, "AlgorithmIdentifier"));
    Span bits = TRY(fields.read(tag_bit_string, "subjectPublicKey"));
    if (!fields.at_end()) return invalid_data("bytes after the subjectPublicKey");

    DerReader algorithm_fields(algorithm);
    Span oid = TRY(algorithm_fields.read(tag_oid, "algorithm"));
    // The form with both ends also compares the lengths, so a longer identifier with the same
    // beginning fails.
    if (!std::equal(oid.begin(), oid.end(), ed25519_oid.begin(), ed25519_oid.end()))
        return invalid_data("algorithm is not Ed25519 (1.3.101.112)");
    if (!algorithm_fields.at_end()) return invalid_data("Ed25519 algorithm identifier carries parameters");

    if (bits.empty()) return invalid_data("subjectPublicKey is empty");
    // The first byte of a bit string counts the unused bits in its last byte; the emptiness check
    // has to come before this read.
    if (bits[0] != 0) return invalid_data("subjectPublicKey is not held in whole bytes");
    Span key = bits.subspan(1);
    // The copy below writes as many bytes as key holds, so its size must be settled first.
    if (key.size() != ed25519_key_size) return invalid_data("key is " + std::to_string(key.size()) + " bytes, not 32");

    Ed25519PublicKey result;
    std::copy(key.begin(), key.end(), result.bytes.begin());
    if (!ed25519_point_decodes(result.bytes)) return invalid_data("key is not a point of the curve");
    return result;
}

}  // namespace halvex::crypto
