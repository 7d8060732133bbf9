/*
 * Starts libgphoto2 cameras and shares each started one between the connections open on its
 * device. Every successful acquire() needs one release(); the last release either ends the session
 * or leaves it idle for the reaper thread. The pool's m_mutex guards the entries, and
 * LibraryMutex() is taken inside it when acquire() starts or ends a camera. Elsewhere a session
 * leaving the pool is moved to a local and let go after the pool lock is freed, since ending a
 * camera can be slow.
 */
#include "devices/gphoto2/camera_session.h"

#include "devices/gphoto2/gphoto2_library.h"
#include "devices/gphoto2/gphoto2_status.h"
#include "devices/gphoto2/usb_device_node.h"

#include <gphoto2/gphoto2-port-info-list.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <unistd.h>

namespace tarvane::devices::gphoto2 {
namespace {

// libusb reports a device node this user may not open only as a general I/O failure; look first so
// that a missing udev permission reads as the refusal it is.
HResult usbPermission(const std::string &port)
{
    const std::string node = UsbDeviceNode(port);
    // Only EACCES counts as a refusal. Other failures, such as a node that has just vanished, are
    // left for the later steps of start() to report.
    if (!node.empty() && ::access(node.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
        return hr::kAccessDenied;
    return hr::kOk;
}

std::atomic<std::uint64_t> g_sessionsStarted{0};

} // namespace

HResult CameraSession::start(const CameraAddress &address, std::shared_ptr<CameraSession> &session)
{
    if (HResult permission = usbPermission(address.port); Failed(permission))
        return permission;

    std::lock_guard lock(LibraryMutex());
    CameraAbilitiesList *drivers = DriverList();
    if (!drivers)
        return hr::kGeneralFailure;
    const int model = gp_abilities_list_lookup_model(drivers, address.model.c_str());
    if (model < GP_OK)
        return hr::kNotConnected;
    CameraAbilities abilities;
    if (int result = gp_abilities_list_get_abilities(drivers, model, &abilities); result < GP_OK)
        return HResultFromGPhoto(result);

    GPPortInfoList *ports = nullptr;
    if (int result = gp_port_info_list_new(&ports); result < GP_OK)
        return HResultFromGPhoto(result);
    // Frees the port list on every return below, and not before the camera has been given its
    // port.
    std::unique_ptr<GPPortInfoList, int (*)(GPPortInfoList *)> portsOwner(ports, gp_port_info_list_free);
    if (int result = gp_port_info_list_load(ports); result < GP_OK)
        return HResultFromGPhoto(result);
    const int portIndex = gp_port_info_list_lookup_path(ports, address.port.c_str());
    if (portIndex < GP_OK)
        return hr::kNotConnected;
    GPPortInfo portInfo;
    if (int result = gp_port_info_list_get_info(ports, portIndex, &portInfo); result < GP_OK)
        return HResultFromGPhoto(result);

    Camera *camera = nullptr;
    if (int result = gp_camera_new(&camera); result < GP_OK)
        return HResultFromGPhoto(result);
    GPContext *context = gp_context_new();
    // Each step runs only if the one before succeeded, and `result` keeps the first error. Until
    // the session exists nothing owns camera and context, so a failure frees both here.
    int result = gp_camera_set_abilities(camera, abilities);
    if (result >= GP_OK)
        result = gp_camera_set_port_info(camera, portInfo);
    if (result >= GP_OK)
        result = gp_camera_init(camera, context);
    if (result < GP_OK) {
        gp_camera_free(camera);
        gp_context_unref(context);
        return HResultFromGPhoto(result);
    }
    // The constructor is private, which rules out std::make_shared. From here the session owns
    // camera and context.
    session.reset(new CameraSession(camera, context));
    return hr::kOk;
}

// The counter is incremented before it is read, so the first session gets number 1 and 0 stays
// free.
CameraSession::CameraSession(Camera *camera, GPContext *context)
    : m_camera(camera), m_context(context), m_number(++g_sessionsStarted)
{
    gp_context_set_cancel_func(m_context, &CameraSession::cancelled, this);
}

GPContextFeedback CameraSession::cancelled(GPContext *, void *session)
{
    // Called by libgphoto2 inside a call made through use(), so m_mutex is held.
    const std::atomic_bool *stop = static_cast<CameraSession *>(session)->m_stop;
    // A call made without a stop flag leaves m_stop null and is never cancelled.
    return stop && stop->load() ? GP_CONTEXT_FEEDBACK_CANCEL : GP_CONTEXT_FEEDBACK_OK;
}

CameraSession::~CameraSession()
{
    // The same lock start() holds, so one camera is not ended while another is being started. The
    // context goes last because gp_camera_exit still needs it.
    std::lock_guard lock(LibraryMutex());
    gp_camera_exit(m_camera, m_context);
    gp_camera_free(m_camera);
    gp_context_unref(m_context);
}

SessionPool &SessionPool::instance()
{
    // Never destroyed: a worker thread may still be in a device call, or about to release its session,
    // while the program ends. Idle sessions are ended at exit by endIdleSessions().
    static SessionPool *const pool = new SessionPool;
    return *pool;
}

HResult SessionPool::acquire(const std::u16string &deviceId, const CameraAddress &address,
                             std::shared_ptr<CameraSession> &session)
{
    // Held while the camera starts too: a second connection to the same device waits, then finds
    // the entry instead of starting the camera again.
    std::lock_guard lock(m_mutex);
    if (auto it = m_entries.find(deviceId); it != m_entries.end()) {
        // A discarded entry stays until its last user releases it; until then new connections are
        // turned away.
        if (it->second.discarded)
            return hr::kNotConnected;
        if (!it->second.session->broken()) {
            ++it->second.users;
            session = it->second.session;
            return hr::kOk;
        }
        if (it->second.users > 0)
            return hr::kIoDevice;
        // Ended before the camera is started again: its USB interface is claimed until then.
        std::shared_ptr<CameraSession> broken = std::move(it->second.session);
        m_entries.erase(it);
        broken.reset();
    }
    std::shared_ptr<CameraSession> started;
    if (HResult result = CameraSession::start(address, started); Failed(result))
        return result;
    // The caller is counted as the first user. idleSince stays unset, as it is read only once
    // users is 0.
    m_entries[deviceId] = Entry{started, 1, false, {}};
    session = std::move(started);
    return hr::kOk;
}

void SessionPool::release(const std::u16string &deviceId)
{
    std::shared_ptr<CameraSession> ending;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(deviceId);
        // With two users the first release leaves 1 and returns; the second reaches 0 and goes on.
        // An unknown device is ignored.
        if (it == m_entries.end() || --it->second.users > 0)
            return;
        if (it->second.discarded || it->second.session->broken()) {
            ending = std::move(it->second.session);
            m_entries.erase(it);
        } else {
            // The grace period starts now. An acquire() before it runs out raises users again, and
            // the reaper then passes the entry over.
            it->second.idleSince = std::chrono::steady_clock::now();
            if (!m_reaper.joinable())
                m_reaper = std::thread([this] { reap(); });
        }
    }
    // Wakes the reaper so that it works out its next deadline with this entry included.
    m_wake.notify_all();
}

void SessionPool::discard(const std::u16string &deviceId)
{
    // Declared before the lock, so it is destroyed after the lock is freed.
    std::shared_ptr<CameraSession> ending;
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(deviceId);
    if (it == m_entries.end())
        return;
    if (it->second.users > 0) {
        // Only marked, since connections still use it; the last release() ends it.
        it->second.discarded = true;
        return;
    }
    ending = std::move(it->second.session);
    m_entries.erase(it);
}

void SessionPool::keepOnly(const std::vector<std::u16string> &present)
{
    // Collected first and discarded afterwards, because discard() takes m_mutex itself and would
    // also erase from the map being walked.
    std::vector<std::u16string> gone;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[deviceId, entry] : m_entries) {
            if (std::find(present.begin(), present.end(), deviceId) == present.end())
                gone.push_back(deviceId);
        }
    }
    for (const auto &deviceId : gone)
        discard(deviceId);
}

void SessionPool::endIdleSessions()
{
    // Outlives the lock below, so the cameras are ended with the pool free again.
    std::vector<std::shared_ptr<CameraSession>> ending;
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.users == 0) {
            ending.push_back(std::move(it->second.session));
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

void SessionPool::reap()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<CameraSession>> ending;
        std::optional<std::chrono::steady_clock::time_point> next;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            const Entry &entry = it->second;
            if (entry.users == 0 && now - entry.idleSince >= kGracePeriod) {
                ending.push_back(std::move(it->second.session));
                it = m_entries.erase(it);
                continue;
            }
            // Keeps the earliest deadline. Sessions idle since 10.0 s and 10.4 s give 11.0 s;
            // after that one ends, the next pass finds 11.4 s.
            if (entry.users == 0 && (!next || entry.idleSince + kGracePeriod < *next))
                next = entry.idleSince + kGracePeriod;
            ++it;
        }
        if (!ending.empty()) {
            // Ending a camera talks to it: never while other threads wait for the pool.
            lock.unlock();
            ending.clear();
            lock.lock();
            // Entries may have changed while the lock was free, so `next` is out of date and the
            // map is scanned again.
            continue;
        }
        if (next)
            m_wake.wait_until(lock, *next);
        else
            m_wake.wait(lock);
    }
}

} // namespace tarvane::devices::gphoto2
