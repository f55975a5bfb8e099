#include "uuid.h"

#include <array>
#include <cstring>

#include <QRandomGenerator>

namespace twiglore {

QString newUuidV4()
{
    // The system's random bytes, fetched in blocks: an import gives every row an id, and one
    // system call per id was a noticeable share of it.
    thread_local std::array<quint32, 1024> pool;
    thread_local size_t used = pool.size();
    if (used + 4 > pool.size()) {
        QRandomGenerator::system()->fillRange(pool.data(), pool.size());
        used = 0;
    }
    std::array<uchar, 16> bytes;
    std::memcpy(bytes.data(), pool.data() + used, bytes.size());
    used += 4;
    bytes[6] = uchar((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant

    static constexpr char kHex[] = "0123456789abcdef";
    char16_t text[36];
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[at++] = u'-';
        text[at++] = char16_t(kHex[bytes[i] >> 4]);
        text[at++] = char16_t(kHex[bytes[i] & 0x0F]);
    }
    return QString(reinterpret_cast<const QChar *>(text), at);
}

} // namespace twiglore
