/*
 * Generates the demo site's media from a video's name alone: FNV-1a hashes the name into a seed,
 * and SplitMix64 turns the seed into video bytes and thumbnail colours. FillVideoBytes computes
 * any byte range on its own, so a server can stream a file chunk by chunk from any offset.
 * ThumbnailJpeg paints a blocky gradient with a play triangle and encodes it with Qt's JPEG
 * writer.
 */
#include "Media.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace vantrel::demosite {
namespace {

std::uint64_t SplitMix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t NameSeed(std::string_view name) {
    std::uint64_t hash = 0xCBF29CE484222325ull; // FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Each channel takes one byte of the bits: 40 + byte × 0.6 lies between 40 for byte 0 and 193 for
// byte 255.
Rgb ColourFromBits(std::uint64_t bits) {
    // Kept away from black and white so the play sign stands out.
    auto channel = [&](int shift) { return 40.0 + static_cast<double>((bits >> shift) & 0xFF) * 0.6; };
    return {channel(0), channel(8), channel(16)};
}

QColor ToColor(Rgb c) {
    auto channel = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
    return QColor(channel(c.r), channel(c.g), channel(c.b));
}

// The thumbnail's picture: 8x8 blocks, each one flat colour of the gradient, and a right-pointing triangle
// of whole blocks around the middle.
QImage ThumbnailPicture(std::string_view name) {
    constexpr int kBlock = 8;
    constexpr int kBlocksX = kThumbnailWidth / kBlock;
    constexpr int kBlocksY = kThumbnailHeight / kBlock;
    const std::uint64_t seed = NameSeed(name);
    const Rgb from = ColourFromBits(SplitMix64(seed));
    const Rgb to = ColourFromBits(SplitMix64(seed + 1));
    QImage picture(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    for (int by = 0; by < kBlocksY; ++by) {
        for (int bx = 0; bx < kBlocksX; ++bx) {
            // The gradient runs along the diagonal: with 20 × 15 blocks the divisor is 33, so t is
            // 0 at the top-left block and 1 at the bottom-right one (19 + 14).
            Rgb colour = Mix(from, to, static_cast<double>(bx + by) / (kBlocksX + kBlocksY - 2));
            // Rows 4 to 10 get reach 1, 2, 3, 4, 3, 2, 1 around row 7, and every white run starts
            // at column 9, so the straight left edge and the widest middle row make the triangle
            // point right.
            const int reach = 4 - std::abs(by - kBlocksY / 2);
            if (reach > 0 && bx >= kBlocksX / 2 - 1 && bx < kBlocksX / 2 - 1 + reach)
                colour = {245, 245, 245};
            painter.fillRect(bx * kBlock, by * kBlock, kBlock, kBlock, ToColor(colour));
        }
    }
    return picture;
}

} // namespace

void FillVideoBytes(std::string_view name, std::uint64_t offset, std::span<char> out) {
    const std::uint64_t seed = NameSeed(name);
    std::uint64_t word = 0;
    // The all-ones index forces a fresh word for the first byte past the header.
    std::uint64_t wordIndex = ~0ull;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint64_t position = offset + i;
        if (position < sizeof kFlvHeader) {
            out[i] = static_cast<char>(kFlvHeader[position]);
            continue;
        }
        // Each 8-byte aligned group of positions shares one mixed word, read low byte first, so
        // any offset gives the same byte whether the file is generated in one call or chunk by
        // chunk.
        if (position / 8 != wordIndex) {
            wordIndex = position / 8;
            word = SplitMix64(seed ^ wordIndex);
        }
        out[i] = static_cast<char>((word >> (8 * (position % 8))) & 0xFF);
    }
}

std::string ThumbnailJpeg(std::string_view name) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // A failed encoding throws with the writer's own reason.
    if (!writer.write(ThumbnailPicture(name)))
        throw std::runtime_error("cannot write the thumbnail: " + writer.errorString().toStdString());
    return bytes.toStdString();
}

} // namespace vantrel::demosite
