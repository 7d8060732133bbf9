/*
 * Lets libheif parse the file through callbacks over a ByteSource, then copies out the primary
 * picture's EXIF and XMP items. The callbacks share one ReaderState, whose position each read
 * advances and each seek sets. One lookup serves both items, and a failure leaves the block
 * concerned empty.
 */
#include "app/services/capture_date/heif_metadata.h"

#include "app/services/capture_date/byte_source.h"
#include "app/services/exif_block.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <vector>

namespace tarvane::app {

namespace {

// libheif reads through these callbacks, so the file is read where the source reads it from.
struct ReaderState
{
    const ByteSource *source;
    qint64 position = 0;
};

// Copied a part at a time so a large read needs no second buffer of its size.
constexpr qint64 kReadPart = 1 << 20;

int readBytes(void *data, size_t size, void *userdata)
{
    auto *state = static_cast<ReaderState *>(userdata);
    auto *out = static_cast<char *>(data);
    qint64 left = qint64(size);
    while (left > 0) {
        const QByteArray part = state->source->read(state->position, qMin(left, kReadPart));
        // The source has no more bytes or could not read them; libheif wants the full size, so a
        // partial read counts as failure.
        if (part.isEmpty())
            return 1;
        std::memcpy(out, part.constData(), size_t(part.size()));
        out += part.size();
        left -= part.size();
        state->position += part.size();
    }
    return 0;
}

const heif_reader kReader{
    1,
    [](void *userdata) -> int64_t { return static_cast<ReaderState *>(userdata)->position; },
    readBytes,
    [](int64_t position, void *userdata) {
        auto *state = static_cast<ReaderState *>(userdata);
        // Seeking to exactly the end is accepted; only a read from there fails.
        if (position < 0 || position > state->source->size())
            return 1;
        state->position = position;
        return 0;
    },
    [](int64_t target, void *userdata) {
        // Answered at once from the source's size, without waiting: a target equal to the size is
        // reached, one byte more is beyond the end.
        return target > static_cast<ReaderState *>(userdata)->source->size() ? heif_reader_grow_status_size_beyond_eof
                                                                              : heif_reader_grow_status_size_reached;
    },
};

// The first metadata item of the type (and content type, when given) that is not larger than the bound.
QByteArray metadataItem(const heif_image_handle *handle, const char *type, const char *contentType, qint64 largest)
{
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0)
        return {};
    // With 70 matching blocks, only 64 ids are fetched and six are never considered.
    std::vector<heif_item_id> ids(size_t(qMin(count, 64)));
    const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), int(ids.size()));
    for (int index = 0; index < listed; ++index) {
        const heif_item_id id = ids[size_t(index)];
        const char *itemContentType = heif_image_handle_get_metadata_content_type(handle, id);
        if (contentType && (!itemContentType || std::strcmp(itemContentType, contentType) != 0))
            continue;
        const size_t size = heif_image_handle_get_metadata_size(handle, id);
        // Checked before allocating, so a size claimed by the file cannot push the buffer past the
        // bound.
        if (size == 0 || size > size_t(largest))
            continue;
        QByteArray item(qsizetype(size), Qt::Uninitialized);
        // A block that fails to read is passed over for the next match.
        if (heif_image_handle_get_metadata(handle, id, item.data()).code == heif_error_Ok)
            return item;
    }
    return {};
}

} // namespace

PictureMetadata heifMetadata(const ByteSource &source)
{
    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), &heif_context_free);
    if (!context)
        return {};
    // Must outlive the item reads below, since libheif may still call back into it then.
    ReaderState state{&source};
    if (heif_context_read_from_reader(context.get(), &kReader, &state, nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return {};
    // Declared after the context, so it is released before the context is freed.
    const std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle,
                                                                                          &heif_image_handle_release);
    PictureMetadata found;
    // A HEIF Exif item starts with a four-byte offset to its TIFF header, while PictureMetadata
    // holds the bare TIFF structure.
    found.exif = exifTiffFromHeifItem(metadataItem(handle.get(), "Exif", nullptr, kLargestExifBlock));
    found.xmp = metadataItem(handle.get(), "mime", "application/rdf+xml", kLargestXmpPacket);
    return found;
}

} // namespace tarvane::app
