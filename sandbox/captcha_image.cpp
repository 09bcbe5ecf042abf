/*
 * Paints a text in dark block capitals over a light, noisy background and returns the picture as
 * PNG bytes. DrawCaptchaPng sizes a grey image from the text's length, scatters speckles and
 * strokes, stamps the letters through DrawGlyph and hands the image to EncodePng. The noise goes
 * down before the letters, so it can never erase part of one. Positions and shades pass through
 * Jitter, so two pictures of the same text normally differ.
 */
#include "captcha_image.h"

#include <array>

#include "png_writer.h"
#include "random_text.h"

namespace kelvarin::sandbox {
namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kScale = 3;
// A cell is 22 pixels wide: 15 of glyph and 7 of gap. The gap must stay wider than the 4 pixels by
// which two neighbours can drift together, or letters would touch.
constexpr int kAdvance = kGlyphWidth * kScale + 7;
constexpr int kMargin = 8;
constexpr int kHeight = kGlyphHeight * kScale + 16;

// 5x7 capitals, one string of five cells per row.
using Glyph = std::array<const char*, kGlyphHeight>;
// Looked up by letter - 'A', so the order must stay A to Z without holes, and a row needs at least
// five characters because DrawGlyph reads that many.
constexpr std::array<Glyph, 26> kFont = {{
    {"01110", "10001", "10001", "11111", "10001", "10001", "10001"},  // A
    {"11110", "10001", "10001", "11110", "10001", "10001", "11110"},  // B
    {"01110", "10001", "10000", "10000", "10000", "10001", "01110"},  // C
    {"11110", "10001", "10001", "10001", "10001", "10001", "11110"},  // D
    {"11111", "10000", "10000", "11110", "10000", "10000", "11111"},  // E
    {"11111", "10000", "10000", "11110", "10000", "10000", "10000"},  // F
    {"01110", "10001", "10000", "10111", "10001", "10001", "01111"},  // G
    {"10001", "10001", "10001", "11111", "10001", "10001", "10001"},  // H
    {"01110", "00100", "00100", "00100", "00100", "00100", "01110"},  // I
    {"00111", "00010", "00010", "00010", "00010", "10010", "01100"},  // J
    {"10001", "10010", "10100", "11000", "10100", "10010", "10001"},  // K
    {"10000", "10000", "10000", "10000", "10000", "10000", "11111"},  // L
    {"10001", "11011", "10101", "10101", "10001", "10001", "10001"},  // M
    {"10001", "10001", "11001", "10101", "10011", "10001", "10001"},  // N
    {"01110", "10001", "10001", "10001", "10001", "10001", "01110"},  // O
    {"11110", "10001", "10001", "11110", "10000", "10000", "10000"},  // P
    {"01110", "10001", "10001", "10001", "10101", "10010", "01101"},  // Q
    {"11110", "10001", "10001", "11110", "10100", "10010", "10001"},  // R
    {"01111", "10000", "10000", "01110", "00001", "00001", "11110"},  // S
    {"11111", "00100", "00100", "00100", "00100", "00100", "00100"},  // T
    {"10001", "10001", "10001", "10001", "10001", "10001", "01110"},  // U
    {"10001", "10001", "10001", "10001", "10001", "01010", "00100"},  // V
    {"10001", "10001", "10001", "10101", "10101", "10101", "01010"},  // W
    {"10001", "10001", "01010", "00100", "01010", "10001", "10001"},  // X
    {"10001", "10001", "01010", "00100", "00100", "00100", "00100"},  // Y
    {"11111", "00001", "00010", "00100", "01000", "10000", "11111"},  // Z
}};

// Callers count on a result from 0 to span - 1, which makes Jitter(5) - 2 a shift of -2 to 2.
int Jitter(int span) {
    return static_cast<int>(SecureRandom(static_cast<uint32_t>(span)));
}

void DrawGlyph(GrayImage& image, char letter, int left, int top, uint8_t ink) {
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    // Anything but a letter draws nothing, yet its cell stays in the picture as a blank, since the
    // width counts characters.
    if (letter < 'A' || letter > 'Z') {
        return;
    }
    const Glyph& glyph = kFont[static_cast<size_t>(letter - 'A')];
    for (int row = 0; row < kGlyphHeight; ++row) {
        for (int col = 0; col < kGlyphWidth; ++col) {
            if (glyph[static_cast<size_t>(row)][col] != '1') {
                continue;
            }
            for (int dy = 0; dy < kScale; ++dy) {
                for (int dx = 0; dx < kScale; ++dx) {
                    image.Set(left + col * kScale + dx, top + row * kScale + dy, ink);
                }
            }
        }
    }
}

}  // namespace

std::string DrawCaptchaPng(std::string_view text) {
    // Four letters give 8 * 2 + 4 * 22 = 104 pixels; an empty text still gives a 16-pixel strip of
    // noise.
    const int width = kMargin * 2 + static_cast<int>(text.size()) * kAdvance;
    GrayImage image(width, kHeight, 236);

    // Speckles and two faint strokes, so the picture is not a clean rendering of the text.
    for (int i = 0; i < width * kHeight / 30; ++i) {
        image.Set(Jitter(width), Jitter(kHeight), static_cast<uint8_t>(150 + Jitter(80)));
    }
    for (int line = 0; line < 2; ++line) {
        int y = 4 + Jitter(kHeight - 8);
        int slope = Jitter(5) - 2;
        for (int x = 0; x < width; ++x) {
            image.Set(x, y + slope * 4 * x / width, 170);
        }
    }

    for (size_t i = 0; i < text.size(); ++i) {
        int left = kMargin + static_cast<int>(i) * kAdvance + Jitter(5) - 2;
        // Keeps the 21-pixel glyph inside the 37 rows: the top lies from 3 to 12, so the lowest
        // row used is 32.
        int top = 3 + Jitter(kHeight - kGlyphHeight * kScale - 6);
        DrawGlyph(image, text[i], left, top, static_cast<uint8_t>(20 + Jitter(60)));
    }
    return EncodePng(image);
}

}  // namespace kelvarin::sandbox
