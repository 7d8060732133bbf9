/*
 * Takes the place of two libgphoto2_port functions and hands calls on to the next definition,
 * which dlsym finds through RTLD_NEXT so that a wrapper does not call itself. StallTransfers sets
 * the shared counters, the wrappers change them and the two getters read them. They are atomic, so
 * threads may share them.
 */
#include "tests/devices/gphoto2/ptp_camera/port_stalls.h"

#include <gphoto2/gphoto2-port.h>
#include <gphoto2/gphoto2-port-result.h>

#include <atomic>

#include <dlfcn.h>

namespace tarvane::devices::test {
namespace {

// libgphoto2's PTP driver reads an object's data in pieces of this size after its first packet.
constexpr int kPiece = 512 * 1024;

std::atomic_int stallsLeft = 0;
std::atomic_int piecesSeen = 0;
std::atomic_int portOpenings = 0;

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

void StallTransfers(int count)
{
    piecesSeen = 0;
    portOpenings = 0;
    stallsLeft = count;
}

int StallsLeft() { return stallsLeft; }

int PortOpenings() { return portOpenings; }

} // namespace tarvane::devices::test

extern "C" int gp_port_read(GPPort *port, char *data, int size)
{
    using namespace tarvane::devices::test;
    static const auto read = next<int (*)(GPPort *, char *, int)>("gp_port_read");
    // Pieces are counted only while stalls remain: after StallTransfers(2), the second and fourth
    // full pieces time out.
    if (size == kPiece && stallsLeft > 0 && ++piecesSeen % 2 == 0) {
        --stallsLeft;
        return GP_ERROR_TIMEOUT;
    }
    return read(port, data, size);
}

extern "C" int gp_port_open(GPPort *port)
{
    using namespace tarvane::devices::test;
    static const auto open = next<int (*)(GPPort *)>("gp_port_open");
    ++portOpenings;
    return open(port);
}
