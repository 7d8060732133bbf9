/*
 * Finds the desktop mount that holds a camera and unmounts it, turning GIO's asynchronous unmount
 * into a blocking call. Both public functions take one process-wide lock, push a main context of
 * their own, and search the mounts listed at that moment with a test they supply. The root
 * returned by the lookup is what the unmount expects as its argument. Locals go in reverse order,
 * so GIO objects are released before the context is popped and the lock opens last.
 */
#include "devices/gphoto2/file_manager_mounts.h"

#include <gio/gio.h>

#include <memory>
#include <mutex>

namespace tarvane::devices::gphoto2 {
namespace {

// How long an unmount may take before it is given up.
constexpr guint kUnmountSeconds = 30;

std::mutex &gioMutex()
{
    // Never destroyed: a worker may still be in a call while the program ends.
    static std::mutex *const mutex = new std::mutex;
    return *mutex;
}

// A main context of the call's own, the thread's default while it lives.
class CallContext {
public:
    CallContext() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ~CallContext()
    {
        // Popping must happen on the thread that pushed, and before our reference is dropped;
        // CallContext therefore lives as a local of one call.
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    CallContext(const CallContext &) = delete;
    CallContext &operator=(const CallContext &) = delete;

    [[nodiscard]] GMainContext *get() const { return m_context; }

private:
    GMainContext *m_context;
};

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<typename T>
using Owned = std::unique_ptr<T, ObjectUnref>;

// The mount's root as a URI, empty when it has none. GIO hands over both the root object and the
// string, so both are released here.
std::string rootOf(GMount *mount)
{
    const Owned<GFile> root(g_mount_get_root(mount));
    if (!root)
        return {};
    gchar *uri = g_file_get_uri(root.get());
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

// An empty result covers both a mount without a volume and a volume without a Unix device
// identifier.
std::string volumeDeviceOf(GMount *mount)
{
    const Owned<GVolume> volume(g_mount_get_volume(mount));
    if (!volume)
        return {};
    gchar *device = g_volume_get_identifier(volume.get(), G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE);
    std::string text = device ? device : "";
    g_free(device);
    return text;
}

// The first mount the session's volume monitor lists for which `matches` holds, or null.
template<typename Match>
Owned<GMount> findMount(Match &&matches)
{
    const Owned<GVolumeMonitor> monitor(g_volume_monitor_get());
    GList *mounts = g_volume_monitor_get_mounts(monitor.get());
    Owned<GMount> found;
    for (GList *item = mounts; item && !found; item = item->next) {
        GMount *mount = G_MOUNT(item->data);
        // The list's own references are dropped below, so the match needs one more to outlive it.
        if (matches(mount))
            found.reset(G_MOUNT(g_object_ref(mount)));
    }
    g_list_free_full(mounts, g_object_unref);
    return found;
}

struct Unmounting {
    bool done = false;
    GError *error = nullptr;
};

void unmounted(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *unmounting = static_cast<Unmounting *>(data);
    // Finishing is required even after a cancel: it fills `error` on failure and leaves it null on
    // success.
    g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &unmounting->error);
    unmounting->done = true;
}

gboolean giveUp(gpointer cancellable)
{
    g_cancellable_cancel(G_CANCELLABLE(cancellable));
    return G_SOURCE_REMOVE;
}

} // namespace

std::string FileManagerMountOf(const std::string &port, const std::string &deviceNode)
{
    if (port.empty())
        return {};
    const std::string portRoot = "gphoto2://[" + port + "]/";
    std::lock_guard lock(gioMutex());
    const CallContext context;
    const Owned<GMount> mount = findMount([&](GMount *candidate) {
        // Without the check for an empty `deviceNode`, each mount that has no volume device would
        // match, since its text is empty too.
        return rootOf(candidate) == portRoot || (!deviceNode.empty() && volumeDeviceOf(candidate) == deviceNode);
    });
    // The mount's own root is returned, not `portRoot`, because a match by device node can have a
    // different URI.
    return mount ? rootOf(mount.get()) : std::string();
}

std::string UnmountFileManagerMount(const std::string &root)
{
    std::lock_guard lock(gioMutex());
    const CallContext context;
    const Owned<GMount> mount = findMount([&](GMount *candidate) { return rootOf(candidate) == root; });
    // No such mount counts as success: the wanted state is already reached.
    if (!mount)
        return {};
    const Owned<GCancellable> cancellable(g_cancellable_new());
    GSource *deadline = g_timeout_source_new_seconds(kUnmountSeconds);
    g_source_set_callback(deadline, giveUp, cancellable.get(), nullptr);
    // Attached to the call's context, so the loop below is what fires the deadline.
    g_source_attach(deadline, context.get());
    // The answer comes through this thread's default context, the call's own: nobody else iterates it.
    Unmounting unmounting;
    g_mount_unmount_with_operation(mount.get(), G_MOUNT_UNMOUNT_NONE, nullptr, cancellable.get(), unmounted, &unmounting);
    // Blocks between events and leaves only once the callback has run. A deadline merely cancels,
    // and the callback then arrives with an error. Leaving earlier would let GIO write through a
    // pointer to a dead local.
    while (!unmounting.done)
        g_main_context_iteration(context.get(), TRUE);
    // Destroying detaches the timer if it has not fired; unref then drops the reference from its
    // creation. The timer borrows `cancellable`, so it must end first.
    g_source_destroy(deadline);
    g_source_unref(deadline);
    if (!unmounting.error)
        return {};
    std::string reason = unmounting.error->message ? unmounting.error->message : "the unmount failed";
    g_error_free(unmounting.error);
    return reason;
}

} // namespace tarvane::devices::gphoto2
