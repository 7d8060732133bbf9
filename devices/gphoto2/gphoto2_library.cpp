/*
 * Holds the libgphoto2 state shared by the whole process: one lock, one driver list made on first
 * use, and the version text. The list is built without taking the lock itself, so callers must
 * lock first and go on holding it while the drivers load.
 */
#include "devices/gphoto2/gphoto2_library.h"

#include <gphoto2/gphoto2-abilities-list.h>
#include <gphoto2/gphoto2-context.h>
#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-version.h>

namespace tarvane::devices::gphoto2 {

std::mutex &LibraryMutex()
{
    // Never destroyed: sessions still in use when the program ends take it after the end of static objects.
    static std::mutex *const mutex = new std::mutex;
    return *mutex;
}

CameraAbilitiesList *DriverList()
{
    // Runs on the first call only. A null from a failed load is kept as well, so later calls do
    // not try again.
    static CameraAbilitiesList *const list = [] {
        CameraAbilitiesList *loaded = nullptr;
        if (gp_abilities_list_new(&loaded) < GP_OK)
            return static_cast<CameraAbilitiesList *>(nullptr);
        GPContext *context = gp_context_new();
        const int result = gp_abilities_list_load(loaded, context);
        gp_context_unref(context);
        if (result < GP_OK) {
            gp_abilities_list_free(loaded);
            return static_cast<CameraAbilitiesList *>(nullptr);
        }
        return loaded;
    }();
    return list;
}

std::string LibraryVersionText()
{
    const char **version = gp_library_version(GP_VERSION_SHORT);
    // The first entry of the returned array is the version; without it the text ends after the
    // space.
    return std::string("libgphoto2 ") + (version && version[0] ? version[0] : "");
}

} // namespace tarvane::devices::gphoto2
