#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace tarvane::app {

// Bytes read at given offsets, from an open file or from memory, for the hand-written readers of file metadata.
// A read returns at most what was asked and what is there: fewer bytes at the end, none outside. Every reader
// bounds what it asks for by a limit of its own, never by a length it found in the file.
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    [[nodiscard]] virtual qint64 size() const = 0;
    [[nodiscard]] virtual QByteArray read(qint64 offset, qint64 count) const = 0;
};

class MemoryByteSource final : public ByteSource
{
public:
    // The bytes must outlive the source.
    explicit MemoryByteSource(QByteArrayView bytes) : m_bytes(bytes) {}

    [[nodiscard]] qint64 size() const override { return m_bytes.size(); }
    [[nodiscard]] QByteArray read(qint64 offset, qint64 count) const override;

private:
    QByteArrayView m_bytes;
};

// An open file read with pread: its own position is left alone, so the descriptor can be shared. The descriptor
// is borrowed and must stay open while the source is used. A failed read reads as the end of the file.
class FileByteSource final : public ByteSource
{
public:
    explicit FileByteSource(int fd);

    [[nodiscard]] qint64 size() const override { return m_size; }
    [[nodiscard]] QByteArray read(qint64 offset, qint64 count) const override;

private:
    int m_fd;
    qint64 m_size = 0;
};

} // namespace tarvane::app
