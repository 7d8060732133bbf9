/*
 * Turns the device.json of a fixture folder into a FixtureSettings value. The file's single JSON
 * object is walked key by key, and a fixed table maps each key to a function that checks the JSON
 * value's type and range and stores the result in the settings. A key that does not occur leaves
 * the struct's default in place, so an empty object gives the same settings as no file. The value
 * readers know only the key they were given and report problems as BadValue; the public function
 * puts the file's path in front and rethrows. The first problem ends the read, and no partly
 * filled settings reach the caller.
 */
#include "devices/simulated/fixture_settings.h"

#include "devices/ole_date.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace tarvane::devices::simulated {
namespace {

using namespace Qt::StringLiterals;

// Thrown by the value readers; the caller adds the file's path.
struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string utf8(const QString &text) { return text.toStdString(); }

std::string quoted(const QString &key) { return '"' + utf8(key) + '"'; }

std::string readText(const QString &key, const QJsonValue &value)
{
    // The type is checked first because toString() gives an empty string for any other JSON type,
    // which would pass for a real empty text.
    if (!value.isString())
        throw BadValue(quoted(key) + " must be a text");
    return utf8(value.toString());
}

bool readBool(const QString &key, const QJsonValue &value)
{
    // No conversion from 0, 1 or "true": toBool() would quietly turn each of them into false.
    if (!value.isBool())
        throw BadValue(quoted(key) + " must be true or false");
    return value.toBool();
}

// The default maximum is 2^53. JSON numbers arrive here as doubles, and up to that value a double
// holds every whole number exactly. Callers that store the result in 32 bits pass a smaller
// maximum, so that their cast cannot cut anything off.
std::uint64_t readCount(const QString &key, const QJsonValue &value, double maximum = 9007199254740992.0)
{
    const double number = value.toDouble(-1);
    // The floor comparison refuses fractions: 4.0 is taken as 4, while 4.5 throws. A number above
    // the maximum throws with the same message.
    if (!value.isDouble() || number < 0 || number > maximum || std::floor(number) != number)
        throw BadValue(quoted(key) + " must be a whole number from 0");
    return static_cast<std::uint64_t>(number);
}

// "0x80070005", or the same as a number (signed or unsigned 32-bit).
HResult readHresult(const QString &key, const QJsonValue &value)
{
    if (value.isString()) {
        const std::string text = utf8(value.toString());
        std::uint32_t parsed = 0;
        // Between 3 and 10 characters means "0x" plus one to eight hex digits, which always fit in
        // 32 bits. The prefix is tested and skipped by hand because from_chars does not accept it
        // in base 16.
        if (text.size() > 2 && text.size() <= 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), parsed, 16);
            // from_chars stops at the first character that is not a digit, so the end must be
            // compared as well: "0x80zz" parses 0x80 without an error and is refused only here.
            if (ec == std::errc{} && end == text.data() + text.size())
                return static_cast<HResult>(parsed);
        }
    } else if (value.isDouble()) {
        const double number = value.toDouble();
        // The range covers both spellings of the same 32 bits: 2147942405 and -2147024891 both
        // give 0x80070005. The step through int64 matters, since converting a negative double
        // straight to an unsigned type is undefined, while int64 to uint32 wraps modulo 2^32.
        if (std::floor(number) == number && number >= -2147483648.0 && number <= 4294967295.0)
            return static_cast<HResult>(static_cast<std::uint32_t>(static_cast<std::int64_t>(number)));
    }
    // Reached by every refused value: a malformed string, a number out of range or with a
    // fraction, and any other JSON type.
    throw BadValue(quoted(key) + " must be an HRESULT such as \"0x80070005\"");
}

std::vector<std::string> readPaths(const QString &key, const QJsonValue &value)
{
    if (!value.isArray())
        throw BadValue(quoted(key) + " must be a list of paths");
    std::vector<std::string> paths;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            throw BadValue(quoted(key) + " must be a list of paths");
        // Order and duplicates are kept as written, and no path is checked against the fixture's
        // files.
        paths.push_back(utf8(item.toString()));
    }
    return paths;
}

// An empty result is a valid answer, not a failure. Assigned to a DateOverride field it sets the
// outer optional and leaves the inner one empty, which is how a JSON null stays distinct from a
// field that was left out.
std::optional<PropertyValue> readDate(const QString &key, const QJsonValue &value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.isString()) {
        auto date = OleDateFromText(utf8(value.toString()));
        // A text that is no date has to throw; returning nullopt would make a typing error look
        // like a device without that date.
        if (!date)
            throw BadValue(quoted(key) + " must be a date such as \"2024-03-09T14:05:07\"");
        return PropertyValue{*date};
    }
    // Any other JSON value stands for a date property of another variant type.
    return PropertyValue{OtherTypeValue{static_cast<std::uint16_t>(value.isDouble() ? 5 : value.isBool() ? 11 : 12)}};
}

std::unordered_map<std::string, DateOverride> readDates(const QJsonValue &value)
{
    if (!value.isObject())
        throw BadValue("\"dates\" must map paths to {\"created\": ..., \"modified\": ...}");
    std::unordered_map<std::string, DateOverride> dates;
    const QJsonObject byPath = value.toObject();
    for (auto it = byPath.begin(); it != byPath.end(); ++it) {
        if (!it.value().isObject())
            throw BadValue("\"dates\" entry " + quoted(it.key()) + " must be an object");
        DateOverride override;
        const QJsonObject entry = it.value().toObject();
        for (auto field = entry.begin(); field != entry.end(); ++field) {
            if (field.key() == u"created"_s)
                override.created = readDate(field.key(), field.value());
            else if (field.key() == u"modified"_s)
                override.modified = readDate(field.key(), field.value());
            else
                throw BadValue("unknown key " + quoted(field.key()) + " in the \"dates\" entry " + quoted(it.key()));
        }
        // An entry of {} is stored too, with both fields absent.
        dates[utf8(it.key())] = std::move(override);
    }
    return dates;
}

using KeyReader = std::function<void(FixtureSettings &, const QString &, const QJsonValue &)>;

// One reader per device.json key.
const std::map<QString, KeyReader> &keyReaders()
{
    // Never destroyed: a worker thread may read a fixture folder while the program ends.
    static const std::map<QString, KeyReader> *const readers = [] {
        auto *made = new std::map<QString, KeyReader>;
        std::map<QString, KeyReader> &r = *made;
        r[u"id"_s] = [](auto &s, auto &k, auto &v) { s.id = readText(k, v); };
        r[u"friendlyName"_s] = [](auto &s, auto &k, auto &v) { s.friendlyName = readText(k, v); };
        r[u"manufacturer"_s] = [](auto &s, auto &k, auto &v) { s.manufacturer = readText(k, v); };
        r[u"description"_s] = [](auto &s, auto &k, auto &v) { s.description = readText(k, v); };
        r[u"dates"_s] = [](auto &s, auto &, auto &v) { s.dates = readDates(v); };
        // These helpers use r only while the table is being built. The lambdas they store outlive
        // this block, so those capture the member pointer by value.
        auto hresult = [&r](const QString &key, std::optional<HResult> SimulatedFaults::*field) {
            r[key] = [field](auto &s, auto &k, auto &v) { s.faults.*field = readHresult(k, v); };
        };
        hresult(u"apartmentHresult"_s, &SimulatedFaults::apartmentHresult);
        hresult(u"createManagerHresult"_s, &SimulatedFaults::createManagerHresult);
        hresult(u"createValuesHresult"_s, &SimulatedFaults::createValuesHresult);
        hresult(u"createDeviceHresult"_s, &SimulatedFaults::createDeviceHresult);
        hresult(u"openHresult"_s, &SimulatedFaults::openHresult);
        hresult(u"contentHresult"_s, &SimulatedFaults::contentHresult);
        hresult(u"propertiesHresult"_s, &SimulatedFaults::propertiesHresult);
        hresult(u"transferHresult"_s, &SimulatedFaults::transferHresult);
        hresult(u"streamHresult"_s, &SimulatedFaults::streamHresult);
        hresult(u"deleteHresult"_s, &SimulatedFaults::deleteHresult);
        auto flag = [&r](const QString &key, bool SimulatedFaults::*field) {
            r[key] = [field](auto &s, auto &k, auto &v) { s.faults.*field = readBool(k, v); };
        };
        flag(u"textsUnreadable"_s, &SimulatedFaults::textsUnreadable);
        flag(u"noStorage"_s, &SimulatedFaults::noStorage);
        flag(u"emptyStorage"_s, &SimulatedFaults::emptyStorage);
        flag(u"sizeMissing"_s, &SimulatedFaults::sizeMissing);
        auto count = [&r](const QString &key, std::optional<std::uint64_t> SimulatedFaults::*field) {
            r[key] = [field](auto &s, auto &k, auto &v) { s.faults.*field = readCount(k, v); };
        };
        count(u"failReadAfterBytes"_s, &SimulatedFaults::failReadAfterBytes);
        count(u"reportedSize"_s, &SimulatedFaults::reportedSize);
        count(u"endReadAfterBytes"_s, &SimulatedFaults::endReadAfterBytes);
        count(u"disconnectAfterReads"_s, &SimulatedFaults::disconnectAfterReads);
        count(u"disconnectAfterFiles"_s, &SimulatedFaults::disconnectAfterFiles);
        r[u"failReadHresult"_s] = [](auto &s, auto &k, auto &v) { s.faults.failReadHresult = readHresult(k, v); };
        r[u"unlistableFolders"_s] = [](auto &s, auto &k, auto &v) { s.faults.unlistableFolders = readPaths(k, v); };
        r[u"unreadableObjects"_s] = [](auto &s, auto &k, auto &v) { s.faults.unreadableObjects = readPaths(k, v); };
        r[u"unreadableDetails"_s] = [](auto &s, auto &k, auto &v) { s.faults.unreadableDetails = readPaths(k, v); };
        auto pathCounts = [&r](const QString &key, std::map<std::string, std::uint32_t> SimulatedFaults::*field,
                               const char *paths) {
            // The paths pointer is kept in the stored lambda, so it must refer to text that lasts
            // as long as the table; the callers pass string literals.
            r[key] = [field, paths](auto &s, auto &k, auto &v) {
                if (!v.isObject())
                    throw BadValue(quoted(k) + " must map " + paths + " to counts");
                const QJsonObject byPath = v.toObject();
                // A bad count is reported under the outer key, such as "readTimeouts", not under
                // the path it belongs to.
                for (auto it = byPath.begin(); it != byPath.end(); ++it)
                    (s.faults.*field)[utf8(it.key())] = static_cast<std::uint32_t>(readCount(k, it.value(), 4294967295.0));
            };
        };
        pathCounts(u"listingBreaksAfter"_s, &SimulatedFaults::listingBreaksAfter, "folder paths");
        pathCounts(u"readTimeouts"_s, &SimulatedFaults::readTimeouts, "file paths");
        r[u"readTimeoutAfterBytes"_s] = [](auto &s, auto &k, auto &v) { s.faults.readTimeoutAfterBytes = readCount(k, v); };
        // The one top-level key that accepts null, which stores nullopt; true and false store a
        // set value.
        r[u"canDelete"_s] = [](auto &s, auto &k, auto &v) {
            s.faults.canDelete = v.isNull() ? std::nullopt : std::optional<bool>(readBool(k, v));
        };
        r[u"optimalBufferSize"_s] = [](auto &s, auto &k, auto &v) {
            s.faults.optimalBufferSize = static_cast<std::uint32_t>(readCount(k, v, 4294967295.0));
        };
        r[u"openDelayMs"_s] = [](auto &s, auto &k, auto &v) {
            // The delays stop at 3600000 ms, one hour, which also fits the 32-bit field.
            s.faults.openDelayMs = static_cast<std::uint32_t>(readCount(k, v, 3600000.0));
        };
        r[u"describeDelayMs"_s] = [](auto &s, auto &k, auto &v) {
            s.faults.describeDelayMs = static_cast<std::uint32_t>(readCount(k, v, 3600000.0));
        };
        r[u"readStallMs"_s] = [](auto &s, auto &k, auto &v) {
            s.faults.readStallMs = static_cast<std::uint32_t>(readCount(k, v, 3600000.0));
        };
        // Fractions such as 2.5 are allowed here, so readCount is not used.
        r[u"readSpeedMBps"_s] = [](auto &s, auto &k, auto &v) {
            if (!v.isDouble() || v.toDouble() < 0)
                throw BadValue(quoted(k) + " must be a number of MB/s from 0");
            s.faults.readSpeedMBps = v.toDouble();
        };
        return made;
    }();
    // The table is not changed after it is built, and C++ runs the static's initializer once even
    // when threads arrive together, so concurrent readers need no lock.
    return *readers;
}

} // namespace

FixtureSettings ReadFixtureSettings(const std::filesystem::path &folder)
{
    const std::filesystem::path jsonPath = folder / "device.json";
    const std::string where = jsonPath.string() + ": ";
    FixtureSettings settings;
    QFile file(QString::fromStdString(jsonPath.string()));
    // Tested before opening, so that a missing file gives the defaults while one that exists but
    // cannot be opened is an error.
    if (!file.exists())
        return settings;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(where + utf8(file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw std::runtime_error(where + "not valid JSON: " + utf8(parseError.errorString()));
    if (!document.isObject())
        throw std::runtime_error(where + "must hold one JSON object");
    const QJsonObject object = document.object();
    const auto &readers = keyReaders();
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto reader = readers.find(it.key());
        // Unknown keys are refused so that a misspelt fault name does not silently leave the fault
        // switched off.
        if (reader == readers.end())
            throw std::runtime_error(where + "unknown key " + quoted(it.key()));
        // Only the reader's call is inside the try: the exceptions thrown elsewhere in this
        // function already carry the path.
        try {
            reader->second(settings, it.key(), it.value());
        } catch (const BadValue &bad) {
            throw std::runtime_error(where + bad.what());
        }
    }
    return settings;
}

} // namespace tarvane::devices::simulated
