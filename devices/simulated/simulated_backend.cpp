/*
 * Keeps the list of simulated devices for the whole process and answers the backend's calls from
 * it. Devices come from code, from fixture folders added by code, or from folders named in an
 * environment variable, and each is represented by a shared DeviceModel. The Registry singleton
 * holds them under one mutex and looks at the fixture folders again at each listing, so edits and
 * vanished folders are noticed without a watcher. SimulatedBackend and SimulatedDevices are thin
 * fronts that fetch models from it and then work on them outside its lock.
 */
#include "devices/simulated/simulated_backend.h"

#include "devices/simulated/device_model.h"
#include "devices/simulated/folder_tree.h"
#include "devices/simulated/memory_tree.h"
#include "devices/unicode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include <sys/stat.h>

namespace tarvane::devices::simulated {
namespace {

namespace fs = std::filesystem;

constexpr const char *kEnvironmentVariable = "TARVANE_SIMULATED_DEVICES";
// A raw string, so the backslashes stand exactly as written.
constexpr const char *kIdPrefix = R"(\\?\simulated#)";

// Works on the text of the path alone: links are not resolved and the folder need not exist. The
// result serves as map key and in default ids, so "/a/./b" and "/a/b" have to come out the same.
// If the current folder cannot be determined, the path is used as given.
fs::path absoluteFolder(const fs::path &folder)
{
    std::error_code error;
    fs::path absolute = fs::absolute(folder, error);
    return (error ? folder : absolute).lexically_normal();
}

// device.json's identity on disk, so that an edited file is read again and an unchanged one is not.
struct FileStamp {
    // Absence is a state of its own, so creating or deleting device.json also counts as a change.
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

FileStamp stampOf(const fs::path &file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return {};
    // Widened before multiplying: 5 s and 20 ns give 5000000020.
    return {true, static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::shared_ptr<const DeviceSettings> settingsOf(const FixtureSettings &fixture, const fs::path &folder)
{
    auto settings = std::make_shared<DeviceSettings>();
    // Without an id in device.json the folder's path makes one, so the same folder has the same id
    // in each run. fixtureDeviceId builds its default the same way and must stay in step.
    settings->id = Utf8ToUtf16(fixture.id.value_or(kIdPrefix + folder.string()));
    settings->friendlyName = fixture.friendlyName;
    settings->manufacturer = fixture.manufacturer;
    settings->description = fixture.description;
    settings->faults = fixture.faults;
    settings->dates = fixture.dates;
    return settings;
}

struct FixtureState {
    std::shared_ptr<DeviceModel> model;
    // device.json as it was just before the model's current settings were read from it.
    FileStamp stamp;
};

// One of model and fixture is set, not both; models() takes a missing model to mean a fixture.
struct Registration {
    std::string id;                      // UTF-8
    std::shared_ptr<DeviceModel> model;  // a device made in code
    std::optional<fs::path> fixture;     // or a fixture folder added from code
};

// The public methods take the lock, while place and fixtureModel expect it to be held. The mutex
// is not recursive, so a method that holds it must not call a public one; find therefore takes no
// lock itself and leaves that to models() and readableModels().
class Registry {
public:
    static Registry &instance()
    {
        // Never destroyed: a worker thread may still be in a device call while the program ends.
        static Registry *const registry = new Registry;
        return *registry;
    }

    std::string add(SimulatedDevice device)
    {
        std::lock_guard lock(m_mutex);
        // The first device without an id ends in "device1". clear() does not reset the counter, so
        // a number is not handed out again later.
        if (device.id.empty())
            device.id = kIdPrefix + std::string("device") + std::to_string(++m_counter);
        auto settings = std::make_shared<DeviceSettings>();
        settings->id = Utf8ToUtf16(device.id);
        settings->friendlyName = device.friendlyName;
        settings->manufacturer = device.manufacturer;
        settings->description = device.description;
        settings->faults = device.faults;
        auto model = std::make_shared<DeviceModel>(settings, std::make_unique<MemoryTree>(device.files, device.folders),
                                                   std::make_unique<MemoryTree>(device.rootFiles, std::vector<std::string>{}));
        // Runs before place(), so a model that a lookup returns has been through it.
        model->assignIds();
        place(Registration{device.id, std::move(model), std::nullopt});
        return device.id;
    }

    std::string addFixture(const fs::path &folder)
    {
        const fs::path absolute = absoluteFolder(folder);
        std::lock_guard lock(m_mutex);
        m_fixtures.erase(absolute.string()); // a fixture plugged in again starts afresh
        // Throws when device.json is bad, and then nothing is registered.
        auto model = fixtureModel(absolute);
        const std::string id = Utf16ToUtf8(model->settings()->id);
        // The registration keeps the id read now. Should device.json name another one later,
        // remove() still expects this one.
        place(Registration{id, nullptr, absolute});
        return id;
    }

    // Knows only devices added from code; a fixture that comes solely from the environment gives
    // false.
    bool remove(const std::string &id)
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_registered.begin(), m_registered.end(), [&](const auto &r) { return r.id == id; });
        if (it == m_registered.end())
            return false;
        // Has to come before the erase below, which invalidates the iterator.
        if (it->fixture)
            m_fixtures.erase(it->fixture->string());
        m_registered.erase(it);
        return true;
    }

    // Folders named in the environment come back with the next listing, as new models.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_registered.clear();
        m_fixtures.clear();
    }

    // Every device present now, in listing order. Throws std::runtime_error for a fixture whose
    // device.json cannot be read.
    std::vector<std::shared_ptr<DeviceModel>> models()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<DeviceModel>> result;
        std::vector<std::string> seen;
        for (const auto &registration : m_registered) {
            if (registration.model) {
                result.push_back(registration.model);
            } else {
                result.push_back(fixtureModel(*registration.fixture));
                // Remembered so that a folder both added from code and named in the environment is
                // listed once, at its registered place.
                seen.push_back(registration.fixture->string());
            }
        }
        for (const fs::path &folder : environmentFixtures()) {
            if (std::find(seen.begin(), seen.end(), folder.string()) != seen.end())
                continue;
            seen.push_back(folder.string());
            result.push_back(fixtureModel(folder));
        }
        // A fixture folder that is gone is a phone unplugged: plugged in again, it starts a new session.
        for (auto &[folder, state] : m_fixtures) {
            // The state stays in the map, so the same model returns when the folder does.
            // endSession is repeated at each listing while the folder is missing. A fixture added
            // from code is in seen in any case and is not affected.
            if (std::find(seen.begin(), seen.end(), folder) == seen.end())
                state.model->endSession();
        }
        return result;
    }

    // Like models(), but a fixture that cannot be read is left out rather than failing.
    std::shared_ptr<DeviceModel> find(const std::u16string &id)
    {
        std::vector<std::shared_ptr<DeviceModel>> all;
        try {
            // models() fails as a whole on one bad fixture, which must not hide the other devices.
            // Its lock is released by the time the fallback takes it again.
            all = models();
        } catch (const std::runtime_error &) {
            all = readableModels();
        }
        for (const auto &model : all) {
            if (model->settings()->id == id)
                return model;
        }
        return nullptr;
    }

    // Reads nothing from disk and so does not fail on a bad device.json. Fixtures appear with the
    // settings last read successfully, in order of folder, including those whose folder is gone;
    // one that was never read successfully is missing.
    std::vector<std::shared_ptr<DeviceModel>> readableModels()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<DeviceModel>> result;
        for (const auto &registration : m_registered) {
            if (registration.model)
                result.push_back(registration.model);
        }
        for (auto &[path, state] : m_fixtures)
            result.push_back(state.model);
        return result;
    }

private:
    void place(Registration registration)
    {
        auto it = std::find_if(m_registered.begin(), m_registered.end(),
                               [&](const auto &r) { return r.id == registration.id; });
        // Replacing in place keeps the device's position in the listing; a new id goes to the end.
        if (it != m_registered.end())
            *it = std::move(registration);
        else
            m_registered.push_back(std::move(registration));
    }

    static std::vector<fs::path> environmentFixtures()
    {
        // The variable is read at each call, so a changed value takes effect at the next listing.
        std::vector<fs::path> folders = SimulatedDevices::namedFixtureFolders();
        // A folder that is gone is an unplugged device.
        std::erase_if(folders, [](const fs::path &folder) {
            std::error_code error;
            return !fs::is_directory(folder, error);
        });
        return folders;
    }

    // The model of a fixture folder, made on first use; device.json is read again when it changed.
    std::shared_ptr<DeviceModel> fixtureModel(const fs::path &folder)
    {
        // Taken before the file is read: an edit that lands in between leaves an older stamp here,
        // and the next call reads the file again.
        const FileStamp stamp = stampOf(folder / "device.json");
        auto it = m_fixtures.find(folder.string());
        if (it != m_fixtures.end() && it->second.stamp == stamp)
            return it->second.model;
        // If this throws, the old model, settings and stamp are untouched and the next call tries
        // again.
        auto settings = settingsOf(ReadFixtureSettings(folder), folder);
        if (it != m_fixtures.end()) {
            // The model object stays the same, so pointers handed out earlier still mean this
            // device.
            it->second.model->replaceSettings(std::move(settings));
            it->second.stamp = stamp;
            return it->second.model;
        }
        // The fixture's files are those below storage/; the second tree, which add() fills from
        // rootFiles, is empty here.
        auto model = std::make_shared<DeviceModel>(std::move(settings), std::make_unique<FolderTree>(folder / "storage"),
                                                   std::make_unique<MemoryTree>(std::vector<SimulatedFile>{},
                                                                                std::vector<std::string>{}));
        m_fixtures.emplace(folder.string(), FixtureState{model, stamp});
        return model;
    }

    std::mutex m_mutex;
    std::vector<Registration> m_registered;
    // Entries outlast the folder's disappearance; only remove(), clear() and a repeated
    // addFixture() drop them.
    std::map<std::string, FixtureState> m_fixtures; // by absolute folder
    std::uint64_t m_counter = 0;
};

} // namespace

// Appends to the caller's list without clearing it. models() completes its list before the first
// device is appended, so a fixture that cannot be read adds none.
HResult SimulatedBackend::presentDevices(std::vector<PresentDevice> &devices)
{
    try {
        for (const auto &model : Registry::instance().models()) {
            if (!model->disconnected())
                devices.push_back(model->present());
        }
        return hr::kOk;
    } catch (const std::runtime_error &error) {
        // A broken fixture is a developer's mistake: say which file, and fail the listing.
        std::fprintf(stderr, "Simulated device: %s\n", error.what());
        return hr::kInvalidData;
    }
}

bool SimulatedBackend::ownsDevice(const std::u16string &deviceId)
{
    return Registry::instance().find(deviceId) != nullptr;
}

HResult SimulatedBackend::open(const std::u16string &deviceId, const PropertyValues &clientInformation,
                               std::unique_ptr<DeviceConnection> &connection)
{
    auto model = Registry::instance().find(deviceId);
    if (!model)
        return hr::kNotConnected;
    // Called without the registry's lock, so a slow open does not hold up other devices. The
    // shared pointer keeps the model alive even if the device is removed meanwhile.
    return model->open(clientInformation, connection);
}

// Answers with the fault of the first connected device, in listing order, that sets one for this
// step; nullopt lets the step go ahead. A step other than the three named in the choice below uses
// createDeviceHresult.
std::optional<HResult> SimulatedBackend::platformFault(PlatformStep step)
{
    std::vector<std::shared_ptr<DeviceModel>> models;
    try {
        models = Registry::instance().models();
    } catch (const std::runtime_error &) {
        models = Registry::instance().readableModels();
    }
    for (const auto &model : models) {
        if (model->disconnected())
            continue;
        const SimulatedFaults &faults = model->settings()->faults;
        const std::optional<HResult> &fault = step == PlatformStep::EnterApartment        ? faults.apartmentHresult
                                              : step == PlatformStep::CreateDeviceManager ? faults.createManagerHresult
                                              : step == PlatformStep::CreateClientValues  ? faults.createValuesHresult
                                                                                          : faults.createDeviceHresult;
        if (fault)
            return fault;
    }
    return std::nullopt;
}

void SimulatedBackend::closeIdle()
{
    // readableModels() is enough here: it needs no disk access, cannot fail on a fixture, and also
    // reaches models whose folder is gone.
    for (const auto &model : Registry::instance().readableModels())
        model->endIdleSession();
}

std::string SimulatedDevices::add(SimulatedDevice device) { return Registry::instance().add(std::move(device)); }

std::string SimulatedDevices::addFixture(const std::filesystem::path &folder)
{
    return Registry::instance().addFixture(folder);
}

bool SimulatedDevices::remove(const std::string &id) { return Registry::instance().remove(id); }

void SimulatedDevices::clear() { Registry::instance().clear(); }

std::optional<SimulatedDeviceStats> SimulatedDevices::stats(const std::string &id)
{
    // The lookup goes through models(), so asking for stats also picks up an edited device.json.
    auto model = Registry::instance().find(Utf8ToUtf16(id));
    if (!model)
        return std::nullopt;
    return model->stats();
}

// Splits the variable at colons and skips empty pieces, so "/a::/b" gives two folders; an unset
// variable gives none. Folders that do not exist are included, and environmentFixtures() filters
// them out.
std::vector<std::filesystem::path> SimulatedDevices::namedFixtureFolders()
{
    std::vector<fs::path> folders;
    const char *value = std::getenv(kEnvironmentVariable);
    if (!value)
        return folders;
    const std::string list = value;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            folders.push_back(absoluteFolder(list.substr(start, end - start)));
        start = end + 1;
    }
    return folders;
}

// Tells the id without registering the folder or making a model. It reads device.json at each call
// and throws as ReadFixtureSettings does.
std::string SimulatedDevices::fixtureDeviceId(const std::filesystem::path &folder)
{
    const fs::path absolute = absoluteFolder(folder);
    return ReadFixtureSettings(absolute).id.value_or(kIdPrefix + absolute.string());
}

} // namespace tarvane::devices::simulated
