/*
 * Turns a plan into files on disk: writeSample checks the target folder, writes device.json, then
 * hands the planned files one by one to writeFile. That asks leadingBytes for a real header or
 * whole document matching the content kind, streams filler up to the planned size where the kind
 * allows it, and sets the modification time last. Content is drawn from each file's seed, so the
 * same plan repeats the same choices. Errors travel back as text, with an empty string meaning
 * success, and the first one ends the run.
 */
#include "tools/sample_device/sample_writer.h"

#include "tools/sample_device/sample_exif.h"
#include "tools/sample_device/sample_heic.h"
#include "tools/sample_device/sample_images.h"
#include "tools/sample_device/sample_iso_media.h"
#include "tools/sample_device/sample_random.h"
#include "tools/sample_device/sample_screenshot_xmp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace tarvane::sample {

namespace {

// Upper bound on the filler held in memory at once, so a large planned video does not need a
// buffer of its own size.
constexpr qint64 kChunk = 1 << 20;

// Files without any date, and device.json, still get a fixed modification time, so a second run gives the same tree.
const QDateTime kUndatedFileTime(QDate(2020, 1, 1), QTime(12, 0));

// A real HEIC photo as a phone stores it (Display P3, EXIF date and place, some held upright), then a "free" box
// that the filler bytes up to the planned size go into, which every reader skips.
QByteArray heicPhoto(const PlannedFile &file)
{
    // The seed is mixed with a constant so these draws differ from those of other generators
    // started on the plain seed. Adding or reordering draws below changes the turn and position of
    // existing samples.
    SplitMix64 random(file.seed ^ 0x4845494355ull);
    HeicPicture picture;
    picture.pixels = drawPhoto(file.seed, file.caption, file.size);
    if (random.chance(0.3)) {
        // Held upright: the sensor's landscape pixels with the turn a viewer applies.
        picture.orientation = 6;
        // Orientation 6 asks the viewer for a quarter turn clockwise; this turn counterclockwise
        // cancels it, so the picture shows as it was drawn.
        picture.pixels = picture.pixels.transformed(QTransform().rotate(-90));
    }
    picture.taken = file.captured;
    // Braces evaluate left to right, which fixes which draw goes to which coordinate.
    picture.position = GpsPosition{47.0 + random.real(), 8.0 + random.real()};
    picture.displayP3 = true;
    const QByteArray heic = encodeHeic(picture);
    const qint64 padding = file.size - heic.size();
    // The padding counts the box header too: with 2,000,000 bytes planned and 1,500,000 encoded,
    // the box is declared as 500,000 and writeFile fills what follows its header. Sixteen bytes
    // leave room for even the long form of a box header. A picture already larger than planned is
    // kept whole, so the file exceeds its planned size.
    return padding >= 16 ? heic + isoBoxHeader("free", padding) : heic;
}

QByteArray editDescription(quint64 seed)
{
    SplitMix64 random(seed);
    // The length comes from the seed, not from the planned size; 300 bytes become 400 base64
    // characters.
    QByteArray adjustments(int(random.between(300, 900)), '\0');
    FillerStream(seed).fill(adjustments.data(), std::size_t(adjustments.size()));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>adjustmentBaseVersion</key>\n\t<integer>0</integer>\n"
           "\t<key>adjustmentData</key>\n\t<data>\n\t"
           + adjustments.toBase64()
           + "\n\t</data>\n"
             "\t<key>adjustmentEditorBundleID</key>\n\t<string>com.apple.mobileslideshow</string>\n"
             "\t<key>adjustmentFormatIdentifier</key>\n\t<string>com.apple.photo</string>\n"
             "\t<key>adjustmentFormatVersion</key>\n\t<string>1.5</string>\n"
             "</dict>\n</plist>\n";
}

QByteArray textFile(const PlannedFile &file)
{
    // The extension alone decides here: anything but .txt becomes an XMP sidecar that carries the
    // caption as its title.
    if (file.path.endsWith(u".txt"_s, Qt::CaseInsensitive))
        return "Pancakes\n\n200 g flour\n2 eggs\n300 ml milk\na pinch of salt\n\nWhisk, rest 20 minutes, fry thinly.\n";
    return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
           "   <dc:title>"
           + file.caption.toUtf8()
           + "</dc:title>\n"
             "  </rdf:Description>\n"
             " </rdf:RDF>\n"
             "</x:xmpmeta>\n"
             "<?xpacket end=\"w\"?>\n";
}

// The bytes a file starts with; the rest up to its size is filler.
QByteArray leadingBytes(const PlannedFile &file)
{
    switch (file.content) {
    case Content::heic:
        return heicPhoto(file);
    case Content::quickTime:
        return movieStart(MovieBrand::quickTime, file.size, file.captured);
    case Content::mpeg4:
        return movieStart(MovieBrand::mpeg4, file.size, file.captured);
    case Content::jpeg: {
        // Viewers stop at the image's end marker; cameras keep extra data after it too.
        const QByteArray jpeg = drawPhotoJpeg(file.seed, file.caption, file.size);
        return file.captured ? jpegWithExif(jpeg, exifBlock({.taken = file.captured})) : jpeg;
    }
    case Content::png: {
        const QByteArray png = drawScreenshotPng(file.seed, file.caption, file.size);
        return file.captured ? pngWithXmp(png, screenshotXmp(*file.captured)) : png;
    }
    case Content::editDescription:
        return editDescription(file.seed);
    case Content::text:
        return textFile(file);
    // No header at all, so writeFile makes the whole file out of filler.
    case Content::raw:
        break;
    }
    return {};
}

bool paddedToSize(Content content)
{
    // These two kinds are complete documents, and filler after their last line would spoil them;
    // they keep their natural length whatever size was planned.
    return content != Content::editDescription && content != Content::text;
}

QString writeFile(const PlannedFile &file, const QString &path, qint64 &written)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return u"Could not create the folder %1."_s.arg(QFileInfo(path).path());
    QFile out(path);
    // NewOnly also makes a path planned twice fail here instead of replacing the first file.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return u"Could not create %1: %2."_s.arg(path, out.errorString());

    QByteArray lead;
    try {
        lead = leadingBytes(file);
    } catch (const std::exception &error) {
        return u"Could not make %1: %2."_s.arg(path, QString::fromUtf8(error.what()));
    }
    bool ok = out.write(lead) == lead.size();
    if (paddedToSize(file.content)) {
        FillerStream filler(file.seed);
        // Clamped at zero for a lead that already reaches the planned size; the loop then does not
        // run.
        QByteArray chunk(int(std::min<qint64>(kChunk, std::max<qint64>(file.size - lead.size(), 0))), '\0');
        // With 2,400,000 bytes left, two chunks of 1,048,576 are written and the third is cut to
        // 302,848. The step subtracts the cut size, so the count ends at exactly zero.
        for (qint64 left = file.size - lead.size(); ok && left > 0; left -= chunk.size()) {
            if (left < chunk.size())
                chunk.truncate(int(left));
            filler.fill(chunk.data(), std::size_t(chunk.size()));
            ok = out.write(chunk) == chunk.size();
        }
    }
    // Buffered bytes must reach the file before its time is set, since a later write would move
    // the time again. A full disk may also show only now.
    ok = ok && out.flush();
    if (!ok)
        return u"Could not write %1: %2."_s.arg(path, out.errorString());

    // The modified date wins over the created one; the fixed time serves only when both are
    // absent.
    const std::optional<QString> &date = file.modified ? file.modified : file.created;
    const QDateTime time = date ? QDateTime::fromString(*date, Qt::ISODate) : kUndatedFileTime;
    if (!out.setFileTime(time, QFileDevice::FileModificationTime))
        return u"Could not set the modification time of %1: %2."_s.arg(path, out.errorString());
    // Counts the real size, and only once the file is complete.
    written += out.size();
    return {};
}

} // namespace

WriteResult writeSample(const SamplePlan &plan, const QString &outDir)
{
    WriteResult result;
    const QDir root(outDir);
    // Hidden and system entries count as content too.
    if (root.exists() && !root.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        result.error = u"The folder %1 is not empty; name a new or empty folder."_s.arg(outDir);
        return result;
    }
    // Creates the root along with storage, so device.json below has a folder to go into, and
    // storage exists even for a plan without files.
    if (!QDir().mkpath(root.filePath(u"storage"_s))) {
        result.error = u"Could not create the folder %1."_s.arg(root.filePath(u"storage"_s));
        return result;
    }

    QFile deviceJson(root.filePath(u"device.json"_s));
    const QByteArray json = QJsonDocument(plan.deviceJson).toJson(QJsonDocument::Indented);
    // The order matters: each step runs only if the one before succeeded, and the time comes after
    // the flush so that no write follows it.
    if (!deviceJson.open(QIODevice::WriteOnly | QIODevice::NewOnly) || deviceJson.write(json) != json.size()
        || !deviceJson.flush() || !deviceJson.setFileTime(kUndatedFileTime, QFileDevice::FileModificationTime)) {
        result.error = u"Could not write %1: %2."_s.arg(deviceJson.fileName(), deviceJson.errorString());
        return result;
    }
    deviceJson.close();

    const QDir storage(root.filePath(u"storage"_s));
    for (const PlannedFile &file : plan.files) {
        result.error = writeFile(file, storage.filePath(file.path), result.bytes);
        // Files finished so far stay on disk and in the counts, so the folder is no longer empty
        // for another run.
        if (!result.error.isEmpty())
            return result;
        ++result.files;
    }
    return result;
}

} // namespace tarvane::sample
