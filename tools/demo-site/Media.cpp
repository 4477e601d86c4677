#include "Media.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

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

// Writes entropy-coded bits MSB first, stuffing a zero byte after every 0xFF as JPEG requires.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : m_out(out) {}

    void put(std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = static_cast<std::uint8_t>((m_byte << 1) | ((bits >> i) & 1));
            if (++m_filled == 8)
                flushByte();
        }
    }

    // Pads the last byte with one bits.
    void finish() {
        while (m_filled != 0)
            put(1, 1);
    }

private:
    void flushByte() {
        m_out.push_back(static_cast<char>(m_byte));
        if (m_byte == 0xFF)
            m_out.push_back('\0');
        m_byte = 0;
        m_filled = 0;
    }

    std::string& m_out;
    std::uint8_t m_byte = 0;
    int m_filled = 0;
};

// The standard luminance DC table: code lengths per length 1..16, then the categories 0..11.
constexpr std::array<std::uint8_t, 16> kDcBits = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr int kDcCategories = 12;

struct Code {
    std::uint32_t bits;
    int length;
};

std::array<Code, kDcCategories> CanonicalDcCodes() {
    std::array<Code, kDcCategories> codes{};
    std::uint32_t code = 0;
    int symbol = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < kDcBits[length - 1]; ++i)
            codes[symbol++] = {code++, length};
        code <<= 1;
    }
    return codes;
}

void PutMarker(std::string& out, std::uint8_t marker) {
    out.push_back(static_cast<char>(0xFF));
    out.push_back(static_cast<char>(marker));
}

void PutWord(std::string& out, int value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb ColourFromBits(std::uint64_t bits) {
    // Kept away from black and white so the play sign stands out.
    auto channel = [&](int shift) { return 40.0 + static_cast<double>((bits >> shift) & 0xFF) * 0.6; };
    return {channel(0), channel(8), channel(16)};
}

int Clamp255(double v) {
    return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
}

} // namespace

void FillVideoBytes(std::string_view name, std::uint64_t offset, std::span<char> out) {
    const std::uint64_t seed = NameSeed(name);
    std::uint64_t word = 0;
    std::uint64_t wordIndex = ~0ull;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint64_t position = offset + i;
        if (position < sizeof kFlvHeader) {
            out[i] = static_cast<char>(kFlvHeader[position]);
            continue;
        }
        if (position / 8 != wordIndex) {
            wordIndex = position / 8;
            word = SplitMix64(seed ^ wordIndex);
        }
        out[i] = static_cast<char>((word >> (8 * (position % 8))) & 0xFF);
    }
}

std::string ThumbnailJpeg(std::string_view name) {
    // Every 8x8 block is one flat colour, so each block needs only its DC coefficient and an
    // end-of-block code; that keeps the encoder to a few dozen lines.
    constexpr int kBlocksX = kThumbnailWidth / 8;
    constexpr int kBlocksY = kThumbnailHeight / 8;
    constexpr int kQuant = 8; // a flat block's DC coefficient is 8 * (value - 128)

    const std::uint64_t seed = NameSeed(name);
    const Rgb from = ColourFromBits(SplitMix64(seed));
    const Rgb to = ColourFromBits(SplitMix64(seed + 1));

    std::string out;
    PutMarker(out, 0xD8); // SOI

    PutMarker(out, 0xE0); // APP0: JFIF 1.01, square pixels, no preview
    PutWord(out, 16);
    out.append("JFIF\0", 5);
    out.append({1, 1, 0, 0, 1, 0, 1, 0, 0});

    PutMarker(out, 0xDB); // DQT, table 0, 8-bit entries
    PutWord(out, 2 + 1 + 64);
    out.push_back(0);
    out.append(64, static_cast<char>(kQuant));

    PutMarker(out, 0xC0); // SOF0: 8-bit samples, three components, no subsampling, quant table 0
    PutWord(out, 8 + 3 * 3);
    out.push_back(8);
    PutWord(out, kThumbnailHeight);
    PutWord(out, kThumbnailWidth);
    out.push_back(3);
    for (char id = 1; id <= 3; ++id)
        out.append({id, 0x11, 0});

    PutMarker(out, 0xC4); // DHT: DC table 0 and an AC table 0 that holds only end-of-block
    PutWord(out, 2 + (1 + 16 + kDcCategories) + (1 + 16 + 1));
    out.push_back(0x00);
    for (auto count : kDcBits)
        out.push_back(static_cast<char>(count));
    for (int category = 0; category < kDcCategories; ++category)
        out.push_back(static_cast<char>(category));
    out.push_back(0x10);
    out.push_back(1);
    out.append(15, '\0');
    out.push_back(0x00);

    PutMarker(out, 0xDA); // SOS: all three components, tables 0/0, coefficients 0 to 63
    PutWord(out, 6 + 2 * 3);
    out.push_back(3);
    for (char id = 1; id <= 3; ++id)
        out.append({id, 0x00});
    out.append({0, 63, 0});

    const auto dcCodes = CanonicalDcCodes();
    const Code endOfBlock{0, 1};
    BitWriter bits(out);
    int previous[3] = {0, 0, 0};
    for (int by = 0; by < kBlocksY; ++by) {
        for (int bx = 0; bx < kBlocksX; ++bx) {
            Rgb colour = Mix(from, to, static_cast<double>(bx + by) / (kBlocksX + kBlocksY - 2));
            // A right-pointing triangle of whole blocks around the middle.
            const int reach = 4 - std::abs(by - kBlocksY / 2);
            if (reach > 0 && bx >= kBlocksX / 2 - 1 && bx < kBlocksX / 2 - 1 + reach)
                colour = {245, 245, 245};

            const double y = 0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b;
            const double cb = 128 - 0.168736 * colour.r - 0.331264 * colour.g + 0.5 * colour.b;
            const double cr = 128 + 0.5 * colour.r - 0.418688 * colour.g - 0.081312 * colour.b;
            const int samples[3] = {Clamp255(y), Clamp255(cb), Clamp255(cr)};
            for (int c = 0; c < 3; ++c) {
                const int dc = samples[c] - 128; // 8 * (value - 128) / kQuant
                int diff = dc - previous[c];
                previous[c] = dc;
                int category = 0;
                for (int magnitude = std::abs(diff); magnitude != 0; magnitude >>= 1)
                    ++category;
                bits.put(dcCodes[category].bits, dcCodes[category].length);
                if (category > 0) {
                    if (diff < 0)
                        diff += (1 << category) - 1;
                    bits.put(static_cast<std::uint32_t>(diff), category);
                }
                bits.put(endOfBlock.bits, endOfBlock.length);
            }
        }
    }
    bits.finish();

    PutMarker(out, 0xD9); // EOI
    return out;
}

} // namespace vantrel::demosite
