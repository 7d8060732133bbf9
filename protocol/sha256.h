#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

// SHA-256 fed in pieces, in the form both ends of the bridge exchange: 64 lower-case hex digits.
// The host hashes what it writes to a staging file; the application hashes what the disk reads back.
namespace tarvane::protocol {

class Sha256
{
public:
    // Throws std::runtime_error when the crypto library offers no SHA-256.
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void update(const void *data, std::size_t size);
    // The digest of everything fed so far; the object is spent afterwards.
    [[nodiscard]] std::string hexDigest();

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextFree> m_context;
};

// True for exactly 64 lower-case hex digits.
[[nodiscard]] bool isSha256Hex(std::string_view text);

} // namespace tarvane::protocol
