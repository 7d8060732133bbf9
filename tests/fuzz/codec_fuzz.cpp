// Feeds arbitrary bytes to every decoder of the bridge codec. Any crash, out-of-bounds read or
// runaway allocation is a finding; so is a decoded value that does not survive a second round trip.
#include "engine/standard_codec.h"

#include <cstdlib>

using tarvane::engine::ByteBuffer;
using tarvane::engine::StandardMethodCodec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ByteBuffer bytes(data, data + size);

    const auto value = StandardMethodCodec::decodeValue(data, size);
    if (value.ok()) {
        const auto again = StandardMethodCodec::decodeValue(StandardMethodCodec::encodeValue(value.value()));
        if (!again.ok() || !(again.value() == value.value()))
            std::abort();
    }
    (void)StandardMethodCodec::decodeMethodCall(bytes).ok();
    (void)StandardMethodCodec::decodeReply(bytes).ok();
    return 0;
}
