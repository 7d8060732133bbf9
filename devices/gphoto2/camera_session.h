#pragma once

#include "devices/gphoto2/camera_discovery.h"
#include "devices/gphoto2/gphoto2_status.h"
#include "devices/hresult.h"

#include <gphoto2/gphoto2-camera.h>
#include <gphoto2/gphoto2-port-result.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvane::devices::gphoto2 {

// One started libgphoto2 camera: its USB interface is claimed until the session ends. A camera
// object is not safe to use from two threads at once, so every call goes through `use`.
class CameraSession {
public:
    // Starts the camera at `address`. Fails with ERROR_BUSY when another program holds it,
    // E_ACCESSDENIED when this user may not open its USB device, not connected when it is gone.
    [[nodiscard]] static HResult start(const CameraAddress &address, std::shared_ptr<CameraSession> &session);
    ~CameraSession();
    CameraSession(const CameraSession &) = delete;
    CameraSession &operator=(const CameraSession &) = delete;

    // Runs `call` alone on the camera and returns its libgphoto2 result. While `stop` is set
    // libgphoto2 is asked to give up: drivers look between the pieces of a transfer, so a long
    // download ends soon after.
    template<typename Call>
    int use(Call &&call, const std::atomic_bool *stop = nullptr)
    {
        std::lock_guard lock(m_mutex);
        m_stop = stop;
        struct Reset {
            const std::atomic_bool *&stop;
            ~Reset() { stop = nullptr; }
        } reset{m_stop};
        const int result = call(m_camera, m_context);
        // A transfer that timed out or broke on the wire leaves the device part-way through it (the
        // rest of an object may still arrive as the answer to the next request): the session is spent.
        if (IsTransientDeviceFailure(HResultFromGPhoto(result)))
            m_broken = true;
        return result;
    }

    // Whether a call timed out or broke on the wire: such a session is never handed out again.
    [[nodiscard]] bool broken() const { return m_broken.load(); }

    // Unique in the process, never 0: a camera started again is a new session.
    [[nodiscard]] std::uint64_t number() const { return m_number; }

private:
    CameraSession(Camera *camera, GPContext *context);
    static GPContextFeedback cancelled(GPContext *context, void *session);

    std::mutex m_mutex;
    Camera *m_camera;
    GPContext *m_context;
    const std::atomic_bool *m_stop = nullptr; // the running call's, under m_mutex
    std::atomic_bool m_broken = false;
    const std::uint64_t m_number;
};

// The sessions of this process, one per device, shared by the connections open on it at the same
// time: a second claim of the same USB device would fail. A session outlives its last connection by
// at most one second, because a transfer opens the device once per file and starting a phone again
// and re-reading a folder of thousands of objects for every single copy would make it crawl; after
// that the device is free for other programs again. A broken session (CameraSession::broken) ends
// as soon as no connection uses it, so that the next opening starts the camera anew.
class SessionPool {
public:
    static constexpr std::chrono::seconds kGracePeriod{1};

    // The process's pool; it lives to the very end of the process.
    static SessionPool &instance();

    // The device's session, started when there is none. Fails with ERROR_IO_DEVICE while the device's
    // session is broken but another connection still uses it: the camera cannot be started a second time.
    [[nodiscard]] HResult acquire(const std::u16string &deviceId, const CameraAddress &address,
                                  std::shared_ptr<CameraSession> &session);
    void release(const std::u16string &deviceId);
    // Ends the device's session once no connection uses it (the device is gone).
    void discard(const std::u16string &deviceId);
    // Ends every session no connection uses, at once.
    void endIdleSessions();
    // Ends the sessions of devices not in `present` (those a listing no longer found) once no
    // connection uses them.
    void keepOnly(const std::vector<std::u16string> &present);

private:
    struct Entry {
        std::shared_ptr<CameraSession> session;
        int users = 0;
        bool discarded = false;
        std::chrono::steady_clock::time_point idleSince;
    };
    SessionPool() = default;
    void reap();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::u16string, Entry> m_entries;
    std::thread m_reaper; // never joined: it waits for work until the process ends
};

// A connection's share of a session; released once, by release() or when destroyed. A released
// lease lets go of its session, so that a closed connection kept around does not keep the device
// claimed.
class SessionLease {
public:
    SessionLease(std::u16string deviceId, std::shared_ptr<CameraSession> session)
        : m_deviceId(std::move(deviceId)), m_session(std::move(session)) {}
    ~SessionLease() { release(); }
    SessionLease(const SessionLease &) = delete;
    SessionLease &operator=(const SessionLease &) = delete;

    // Null once released; calls through a closed connection are refused before they get here.
    [[nodiscard]] std::shared_ptr<CameraSession> session() const
    {
        std::lock_guard lock(m_mutex);
        return m_session;
    }
    void release()
    {
        std::shared_ptr<CameraSession> ending;
        {
            std::lock_guard lock(m_mutex);
            if (m_released)
                return;
            m_released = true;
            ending = std::move(m_session);
        }
        SessionPool::instance().release(m_deviceId);
    }

private:
    std::u16string m_deviceId;
    mutable std::mutex m_mutex;
    std::shared_ptr<CameraSession> m_session;
    bool m_released = false;
};

} // namespace tarvane::devices::gphoto2
