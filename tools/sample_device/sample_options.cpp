/*
 * Turns the command line of the sample device tool into a SampleOptions, a help text or an error.
 * parseOptions declares the options, lets QCommandLineParser split the arguments, then checks the
 * values in turn and stops at the first bad one. The --faults text goes to parseFaults, which
 * finds each key in kFaultKeys, parses its value by the kind listed there and merges it into one
 * JSON object. parseByteSize serves both the size options and the faults that take bytes.
 */
#include "tools/sample_device/sample_options.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace tarvane::sample {

namespace {

// paths, folderCounts and fileCounts may repeat: each item adds one path, or one folder or file with its count.
enum class FaultValue { hresult, flag, flagOrNull, count, bytes, paths, folderCounts, fileCounts };

// Ties a fault's name to the form of its value. A new fault of an existing kind needs only a row
// in kFaultKeys, since parsing, error texts and help all read that table; a new kind also needs a
// case in parseFaultValue and expectedForm, and one in addFault if repeated items are to add up.
struct FaultKey {
    QStringView name;
    FaultValue value;
};

// The device.json fault settings the simulated backend understands that take one plain value, a list of paths
// below storage/, or a map from such folder paths to counts.
constexpr std::array kFaultKeys{
    FaultKey{u"openHresult", FaultValue::hresult},
    FaultKey{u"noStorage", FaultValue::flag},
    FaultKey{u"emptyStorage", FaultValue::flag},
    FaultKey{u"canDelete", FaultValue::flagOrNull},
    FaultKey{u"deleteHresult", FaultValue::hresult},
    FaultKey{u"disconnectAfterFiles", FaultValue::count},
    FaultKey{u"disconnectAfterReads", FaultValue::count},
    FaultKey{u"failReadAfterBytes", FaultValue::bytes},
    FaultKey{u"failReadHresult", FaultValue::hresult},
    FaultKey{u"optimalBufferSize", FaultValue::bytes},
    FaultKey{u"sizeMissing", FaultValue::flag},
    FaultKey{u"textsUnreadable", FaultValue::flag},
    FaultKey{u"transferHresult", FaultValue::hresult},
    FaultKey{u"streamHresult", FaultValue::hresult},
    FaultKey{u"contentHresult", FaultValue::hresult},
    FaultKey{u"propertiesHresult", FaultValue::hresult},
    FaultKey{u"unlistableFolders", FaultValue::paths},
    FaultKey{u"unreadableObjects", FaultValue::paths},
    FaultKey{u"unreadableDetails", FaultValue::paths},
    FaultKey{u"listingBreaksAfter", FaultValue::folderCounts},
    FaultKey{u"readTimeouts", FaultValue::fileCounts},
    FaultKey{u"readTimeoutAfterBytes", FaultValue::bytes},
    FaultKey{u"readStallMs", FaultValue::count},
    FaultKey{u"describeDelayMs", FaultValue::count},
};

// Keeps the table's order. Both the --faults help and the unknown key error show this list, so a
// new row turns up in both.
QString faultKeyList()
{
    QStringList names;
    for (const FaultKey &key : kFaultKeys)
        names << key.name.toString();
    return names.join(u", "_s);
}

// HRESULTs are written as the device.json expects them: "0x" and eight hex digits.
std::optional<QString> parseHresult(const QString &text)
{
    bool ok = false;
    // Without "0x" the text is read as decimal, so "2147942405" and "0x80070005" give the same
    // result.
    const qulonglong value = text.startsWith(u"0x"_s, Qt::CaseInsensitive) ? text.mid(2).toULongLong(&ok, 16)
                                                                          : text.toULongLong(&ok, 10);
    // An HRESULT has 32 bits; a larger number is refused rather than cut off.
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    // Only the digits are upper-cased, so the prefix stays "0x", and short values are padded:
    // "0x5" becomes "0x00000005".
    return u"0x"_s + QString::number(value, 16).toUpper().rightJustified(8, u'0');
}

// An empty result means the text does not fit the kind. That differs from a result holding JSON
// null, which is a valid value for flagOrNull. The list kinds return one item here, which addFault
// merges with the earlier ones.
std::optional<QJsonValue> parseFaultValue(FaultValue kind, const QString &text)
{
    switch (kind) {
    case FaultValue::hresult:
        if (const auto hresult = parseHresult(text))
            return QJsonValue(*hresult);
        return std::nullopt;
    // Accepts "null" and otherwise falls through to the plain flag, so this case has to stay
    // directly above it.
    case FaultValue::flagOrNull:
        if (text == u"null"_s)
            return QJsonValue(QJsonValue::Null);
        [[fallthrough]];
    case FaultValue::flag:
        // The comparison is case-sensitive: "True" or "1" is refused.
        if (text == u"true"_s)
            return QJsonValue(true);
        if (text == u"false"_s)
            return QJsonValue(false);
        return std::nullopt;
    case FaultValue::count: {
        bool ok = false;
        const int value = text.toInt(&ok);
        // toInt also fails above 2147483647, so a count too large for an int is reported, not
        // wrapped.
        if (ok && value >= 0)
            return QJsonValue(value);
        return std::nullopt;
    }
    case FaultValue::bytes:
        // The size goes in as a double, which holds whole numbers exactly up to 2^53.
        if (const auto bytes = parseByteSize(text))
            return QJsonValue(double(*bytes));
        return std::nullopt;
    case FaultValue::paths:
        if (text.isEmpty())
            return std::nullopt;
        return QJsonValue(text);
    case FaultValue::folderCounts:
    case FaultValue::fileCounts: {
        // The count follows the last ':', so a path may hold one itself.
        const qsizetype colon = text.lastIndexOf(u':');
        bool ok = false;
        // "DCIM/100APPLE:3" gives the path "DCIM/100APPLE" and the count 3. With no colon, or with
        // one at the very start and so no path, `ok` stays false and the item is refused.
        const int count = colon > 0 ? text.mid(colon + 1).toInt(&ok) : -1;
        if (!ok || count < 0)
            return std::nullopt;
        return QJsonValue(QJsonObject{{text.left(colon), count}});
    }
    }
    // Reached only by a kind that has no case above.
    return std::nullopt;
}

// A repeated list fault adds to what the earlier items gave; any other key takes its last value.
void addFault(QJsonObject &faults, const QString &key, FaultValue kind, const QJsonValue &value)
{
    if (kind == FaultValue::paths) {
        // A key not seen before yields an empty array, so the first item needs no special case.
        // The array is a copy and must be inserted again for the new item to count.
        QJsonArray paths = faults.value(key).toArray();
        paths.append(value);
        faults.insert(key, paths);
    } else if (kind == FaultValue::folderCounts || kind == FaultValue::fileCounts) {
        QJsonObject counts = faults.value(key).toObject();
        const QJsonObject added = value.toObject();
        // Different paths add up, so DCIM/100APPLE:3 and DCIM/101APPLE:1 end as two entries; the
        // same path given twice keeps its later count.
        for (auto it = added.begin(); it != added.end(); ++it)
            counts.insert(it.key(), it.value());
        faults.insert(key, counts);
    } else {
        faults.insert(key, value);
    }
}

// Completes the sentence "Fault ... needs ..., not ..." in parseFaults, so each text is a phrase
// without a full stop. It should change together with what parseFaultValue accepts.
QString expectedForm(FaultValue kind)
{
    switch (kind) {
    case FaultValue::hresult:
        return u"an HRESULT such as 0x80070005"_s;
    case FaultValue::flag:
        return u"true or false"_s;
    case FaultValue::flagOrNull:
        return u"true, false or null"_s;
    case FaultValue::count:
        return u"a whole number of at least 0"_s;
    case FaultValue::bytes:
        return u"a byte size such as 65536 or 64KiB"_s;
    case FaultValue::paths:
        return u"a path below the storage such as DCIM/100APPLE/IMG_0003.HEIC"_s;
    case FaultValue::folderCounts:
        return u"a folder and a count such as DCIM/100APPLE:3"_s;
    case FaultValue::fileCounts:
        return u"a file and a count such as DCIM/100APPLE/IMG_0003.HEIC:2"_s;
    }
    return {};
}

} // namespace

// Reads a number, with a fraction if wanted, and a unit in either case: plain letters count in
// thousands, those with "i" in 1024s. "64KiB" gives 65536 and "1.5k" gives 1500. Zero is accepted,
// so callers that need a positive size test for it themselves. Empty when the text has another
// form or the size is too large.
std::optional<qint64> parseByteSize(const QString &text)
{
    static const QRegularExpression pattern(u"^\\s*(\\d+(?:\\.\\d+)?)\\s*([kmgt]?i?b?)\\s*$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const double number = match.captured(1).toDouble();
    const QString unit = match.captured(2).toLower();
    // Each letter of the unit is optional in the pattern, so it lets these incomplete forms
    // through.
    if (unit == u"i"_s || unit == u"ib"_s || (unit.size() == 2 && unit.endsWith(u'i')))
        return std::nullopt; // "Ki" without "B", or a lone "i"
    const bool binary = unit.contains(u'i');
    const double base = binary ? 1024.0 : 1000.0;
    double factor = 1.0;
    if (!unit.isEmpty() && unit != u"b"_s) {
        // The position in "kmgt" gives the power: "m" is at 1, so "MiB" means 1024 to the power 2,
        // 1048576.
        const int power = int(QStringView(u"kmgt").indexOf(unit.at(0))) + 1;
        factor = std::pow(base, power);
    }
    // A fraction may leave part of a byte: "1.0006k" is 1000.6 and becomes 1001.
    const double bytes = std::round(number * factor);
    // Tested before the cast, because converting a double outside the range of qint64 is
    // undefined. Half the maximum stays well clear of the edge, where doubles are too coarse to
    // tell neighbouring values apart.
    if (bytes > double(std::numeric_limits<qint64>::max() / 2))
        return std::nullopt;
    return qint64(bytes);
}

// Items are split at commas, so a value cannot contain one. Empty items are skipped, and an empty
// text gives no faults and no error. The first bad item ends the parsing with the earlier faults
// still in the result, so callers must look at `error` before using them.
FaultsResult parseFaults(const QString &text)
{
    FaultsResult result;
    for (const QString &item : text.split(u',', Qt::SkipEmptyParts)) {
        // The first '=' divides key from value, so a path may contain another one; an item that
        // starts with '=' has no key and is refused.
        const qsizetype equals = item.indexOf(u'=');
        if (equals <= 0) {
            result.error = u"Fault \"%1\" is not of the form key=value."_s.arg(item);
            return result;
        }
        const QString key = item.left(equals).trimmed();
        const QString value = item.mid(equals + 1).trimmed();
        // Names must match exactly, including their case.
        const auto known = std::find_if(kFaultKeys.begin(), kFaultKeys.end(),
                                        [&](const FaultKey &fault) { return fault.name == key; });
        if (known == kFaultKeys.end()) {
            result.error = u"Unknown fault \"%1\"; known faults: %2."_s.arg(key, faultKeyList());
            return result;
        }
        const auto json = parseFaultValue(known->value, value);
        if (!json) {
            result.error = u"Fault %1 needs %2, not \"%3\"."_s.arg(key, expectedForm(known->value), value);
            return result;
        }
        addFault(result.faults, key, known->value, *json);
    }
    return result;
}

// `arguments` comes without the program's name. The syntax is checked first, then help, then each
// option's value; an error names the first problem found.
OptionsResult parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Writes the folder of a simulated iPhone: device.json and the storage tree with DCIM/100APPLE, ...\n"
        "Run tarvane with TARVANE_SIMULATED_DEVICES=<folder> to see it as a connected phone."_s);
    // Declared as an ordinary option, so the parser only records it and the help is returned as
    // text below.
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s}, u"Show this help."_s);
    const QCommandLineOption out(u"out"_s, u"The fixture folder to create (must not exist or be empty)."_s, u"dir"_s);
    const QCommandLineOption count(u"count"_s,
                                   u"Number of captures (photos, live photos, screenshots, videos). Default 120."_s,
                                   u"n"_s);
    const QCommandLineOption totalSize(u"total-size"_s,
                                       u"Add captures until the media hold this many bytes (e.g. 2GiB); replaces --count."_s,
                                       u"size"_s);
    const QCommandLineOption sizeScale(u"size-scale"_s, u"Multiply every file size by this factor. Default 1."_s,
                                       u"factor"_s);
    const QCommandLineOption seed(u"seed"_s, u"Seed: the same seed writes the same bytes. Default 1."_s, u"n"_s);
    const QCommandLineOption speed(u"speed-mbps"_s, u"Limit the device's read speed to this many MB/s."_s, u"rate"_s);
    const QCommandLineOption openDelay(u"open-delay-ms"_s, u"Make every open of a file take this many milliseconds."_s,
                                       u"ms"_s);
    const QCommandLineOption faults(u"faults"_s,
                                    u"Device faults, e.g. disconnectAfterFiles=5,deleteHresult=0x80070005. Known: %1. "
                                    "Path faults take a path below the storage and may repeat "
                                    "(unreadableObjects=DCIM/100APPLE/IMG_0003.HEIC); listingBreaksAfter takes a folder "
                                    "and the children it lists before it fails (listingBreaksAfter=DCIM/100APPLE:3); "
                                    "readTimeouts takes a file and how many of its reads time out before they succeed "
                                    "(readTimeouts=DCIM/100APPLE/IMG_0003.HEIC:2)."_s
                                        .arg(faultKeyList()),
                                    u"list"_s);
    const QCommandLineOption perFolder(u"files-per-folder"_s,
                                       u"Start the next DCIM folder (101APPLE, ...) after this many files. Default 1000."_s,
                                       u"n"_s);
    const QCommandLineOption uniformCount(u"uniform-count"_s, u"Write this many files of one size instead of a mix."_s,
                                          u"n"_s);
    const QCommandLineOption uniformSize(u"uniform-size"_s, u"The size of each uniform file (e.g. 1GiB, 100KiB)."_s,
                                         u"size"_s);
    const QCommandLineOption uniformExt(u"uniform-ext"_s,
                                        u"The extension of the uniform files. Default MOV from 8 MiB up, else HEIC."_s,
                                        u"ext"_s);
    const QCommandLineOption dateReport(u"date-report"_s,
                                        u"Also write to this file one line per capture whose phone date falls on "
                                        "another day than the capture date its files hold."_s,
                                        u"file"_s);
    parser.addOptions({help, out, count, totalSize, sizeScale, seed, speed, openDelay, faults, perFolder,
                       uniformCount, uniformSize, uniformExt, dateReport});

    OptionsResult result;
    // parse() takes the first entry for the program's name and skips it, so one is put in front;
    // without it the first real argument would be lost. Unlike process(), it reports an error
    // instead of ending the program.
    if (!parser.parse(QStringList{u"make-sample-device"_s} + arguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error = u"Unexpected argument \"%1\"."_s.arg(parser.positionalArguments().constFirst());
        return result;
    }
    // Comes before the value checks, so --help works without --out. An unknown option or a stray
    // argument is still reported first.
    if (parser.isSet(help)) {
        result.helpText = parser.helpText();
        return result;
    }

    SampleOptions options;
    // Stores the message and returns a copy of the result, so that each check below can end with a
    // single return.
    auto fail = [&](const QString &error) {
        result.error = error;
        return result;
    };
    // An option that is not given counts as success and leaves the target at its default. False
    // means that a value was given but is not a whole number of at least 1; the target is
    // unchanged then too.
    auto positiveInt = [&](const QCommandLineOption &option, int &target) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < 1)
            return false;
        target = value;
        return true;
    };

    if (!parser.isSet(out) || parser.value(out).isEmpty())
        return fail(u"Name the fixture folder to write with --out DIR."_s);
    options.outDir = parser.value(out);
    if (!positiveInt(count, options.count))
        return fail(u"--count needs a whole number of at least 1, not \"%1\"."_s.arg(parser.value(count)));
    if (!positiveInt(perFolder, options.filesPerFolder))
        return fail(u"--files-per-folder needs a whole number of at least 1, not \"%1\"."_s.arg(parser.value(perFolder)));
    if (parser.isSet(totalSize)) {
        // isSet looks at the command line alone, so the default count does not clash with
        // --total-size.
        if (parser.isSet(count))
            return fail(u"Give either --count or --total-size, not both."_s);
        const auto bytes = parseByteSize(parser.value(totalSize));
        // parseByteSize lets 0 through, but a total of nothing is refused here.
        if (!bytes || *bytes < 1)
            return fail(u"--total-size needs a byte size such as 2GiB, not \"%1\"."_s.arg(parser.value(totalSize)));
        options.totalSize = bytes;
    }
    if (parser.isSet(sizeScale)) {
        bool ok = false;
        options.sizeScale = parser.value(sizeScale).toDouble(&ok);
        if (!ok || !(options.sizeScale > 0.0) || options.sizeScale > 1000.0)
            return fail(u"--size-scale needs a factor above 0 and at most 1000, not \"%1\"."_s.arg(parser.value(sizeScale)));
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        options.seed = parser.value(seed).toULongLong(&ok);
        // Zero is a valid seed, so only text that is no unsigned 64-bit number is refused.
        if (!ok)
            return fail(u"--seed needs a whole number of at least 0, not \"%1\"."_s.arg(parser.value(seed)));
    }
    if (parser.isSet(speed)) {
        bool ok = false;
        const double rate = parser.value(speed).toDouble(&ok);
        if (!ok || !(rate > 0.0))
            return fail(u"--speed-mbps needs a rate above 0, not \"%1\"."_s.arg(parser.value(speed)));
        options.speedMBps = rate;
    }
    if (parser.isSet(openDelay)) {
        int delay = 0;
        // positiveInt sets the lower bound of 1 and the second test the upper one, a minute.
        if (!positiveInt(openDelay, delay) || delay > 60000)
            return fail(u"--open-delay-ms needs a whole number from 1 to 60000, not \"%1\"."_s.arg(parser.value(openDelay)));
        options.openDelayMs = delay;
    }
    if (parser.isSet(dateReport)) {
        if (parser.value(dateReport).isEmpty())
            return fail(u"--date-report needs a file name."_s);
        options.dateReport = parser.value(dateReport);
    }
    if (parser.isSet(faults)) {
        FaultsResult parsed = parseFaults(parser.value(faults));
        if (!parsed.error.isEmpty())
            return fail(parsed.error);
        options.faults = parsed.faults;
    }
    // Any one of the three options asks for uniform files, so --uniform-ext alone ends in the
    // error about the missing count and size.
    if (parser.isSet(uniformCount) || parser.isSet(uniformSize) || parser.isSet(uniformExt)) {
        if (!parser.isSet(uniformCount) || !parser.isSet(uniformSize))
            return fail(u"Uniform files need both --uniform-count and --uniform-size."_s);
        if (parser.isSet(count) || parser.isSet(totalSize))
            return fail(u"Uniform files replace the mix: leave out --count and --total-size."_s);
        UniformFiles uniform;
        // The count is known to be given here, so success means that `uniform.count` was really
        // set.
        if (!positiveInt(uniformCount, uniform.count))
            return fail(u"--uniform-count needs a whole number of at least 1, not \"%1\"."_s.arg(parser.value(uniformCount)));
        const auto size = parseByteSize(parser.value(uniformSize));
        if (!size || *size < 1)
            return fail(u"--uniform-size needs a byte size such as 100KiB, not \"%1\"."_s.arg(parser.value(uniformSize)));
        uniform.size = *size;
        static const QRegularExpression extensionPattern(u"^[A-Za-z0-9]{1,8}$"_s);
        // The limit is 8388608 bytes: "8MiB" gives MOV, while "8MB", 8000000 bytes, gives HEIC.
        uniform.extension = parser.isSet(uniformExt) ? parser.value(uniformExt)
                            : *size >= 8 * 1024 * 1024 ? u"MOV"_s
                                                       : u"HEIC"_s;
        // Only letters and digits pass, so ".MOV" with its dot is refused, as is an empty
        // extension.
        if (!extensionPattern.match(uniform.extension).hasMatch())
            return fail(u"--uniform-ext needs 1 to 8 letters or digits, not \"%1\"."_s.arg(uniform.extension));
        options.uniform = uniform;
    }
    // The options enter the result only here, after every check has passed; a result with an error
    // or help text never carries half-read values.
    result.options = options;
    return result;
}

} // namespace tarvane::sample
