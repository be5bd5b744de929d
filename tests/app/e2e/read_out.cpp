// Reads the tuner's verdict off screenshots of its window, without knowing
// where the widgets are: it looks for shapes in the in-tune green.
//
//   read_out started IDLE.png RUNNING.png   a green status dot has appeared
//   read_out in-tune BEFORE.png SHOT.png    SHOT shows a big green "A" and a
//                                           new row of green badge letters
//
// BEFORE is the window capturing silence, so that text which is always green
// (the auto-detect label, the status dot) is not taken for the verdict.
// Exits 0 when the shot shows what was asked, 1 when not, 2 on bad input.

#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tonkelo::e2e {
namespace {

// C_GREEN, the colour of the note, the cents and the badge when in tune.
constexpr int GREEN_R = 0x3f, GREEN_G = 0xb9, GREEN_B = 0x50;
// Glyph cores are drawn in the exact colour; antialiased edges fall outside.
constexpr int TOLERANCE = 24;

struct Mask {
    int width = 0;
    int height = 0;
    std::vector<char> on;

    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && on[y * width + x];
    }
};

Mask green_mask(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    Mask mask{rgb.width(), rgb.height(), std::vector<char>(rgb.width() * rgb.height(), 0)};
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            mask.on[y * mask.width + x] = std::abs(qRed(p) - GREEN_R) <= TOLERANCE &&
                                          std::abs(qGreen(p) - GREEN_G) <= TOLERANCE &&
                                          std::abs(qBlue(p) - GREEN_B) <= TOLERANCE;
        }
    }
    return mask;
}

struct Blob {
    QRect box;
    std::vector<int> pixels; // indices into the mask
};

// 8-connected regions of set pixels.
std::vector<Blob> blobs(const Mask& mask) {
    std::vector<Blob> out;
    std::vector<char> seen(mask.on.size(), 0);
    std::vector<int> stack;
    for (int start = 0; start < static_cast<int>(mask.on.size()); ++start) {
        if (!mask.on[start] || seen[start]) {
            continue;
        }
        Blob blob;
        int x0 = mask.width, y0 = mask.height, x1 = -1, y1 = -1;
        stack.assign(1, start);
        seen[start] = 1;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            blob.pixels.push_back(i);
            const int x = i % mask.width, y = i / mask.width;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int j = (y + dy) * mask.width + (x + dx);
                    if (mask.at(x + dx, y + dy) && !seen[j]) {
                        seen[j] = 1;
                        stack.push_back(j);
                    }
                }
            }
        }
        blob.box = QRect(QPoint(x0, y0), QPoint(x1, y1));
        out.push_back(std::move(blob));
    }
    return out;
}

// The blob's own pixels inside its box, so that a neighbour's do not count.
Mask blob_mask(const Blob& blob, int image_width) {
    Mask m{blob.box.width(), blob.box.height(),
           std::vector<char>(blob.box.width() * blob.box.height(), 0)};
    for (int i : blob.pixels) {
        const int x = i % image_width - blob.box.left(), y = i / image_width - blob.box.top();
        m.on[y * m.width + x] = 1;
    }
    return m;
}

// Column extent [first, last] of the set pixels in rows [from, to), or nullopt.
std::optional<std::pair<int, int>> row_band_extent(const Mask& m, int from, int to) {
    int first = m.width, last = -1;
    for (int y = from; y < to; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.at(x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    if (last < 0) {
        return std::nullopt;
    }
    return std::pair{first, last};
}

bool band_has_pixels(const Mask& m, int rows_from, int rows_to, int cols_from, int cols_to) {
    for (int y = rows_from; y < rows_to; ++y) {
        for (int x = cols_from; x < cols_to; ++x) {
            if (m.at(x, y)) {
                return true;
            }
        }
    }
    return false;
}

// Enclosed background regions (counters) of a glyph, as boxes.
std::vector<QRect> holes(const Mask& glyph) {
    Mask background{glyph.width, glyph.height, glyph.on};
    for (char& c : background.on) {
        c = !c;
    }
    std::vector<QRect> out;
    for (const Blob& b : blobs(background)) {
        const bool touches_edge = b.box.left() == 0 || b.box.top() == 0 ||
                                  b.box.right() == glyph.width - 1 ||
                                  b.box.bottom() == glyph.height - 1;
        // Specks between antialiased strokes are not counters.
        if (!touches_edge && b.pixels.size() * 100 >= std::size_t(glyph.width * glyph.height)) {
            out.push_back(b.box);
        }
    }
    return out;
}

// A capital A of the 100 px note label: narrow apex, two legs apart at the
// foot, one counter in the middle. No other note letter has all three.
bool looks_like_a(const Mask& g, std::string& why) {
    const int w = g.width, h = g.height;
    if (h < 60 || w < 40 || w * 10 < h * 6 || w * 10 > h * 14) {
        why = "proportions do not fit a 100 px capital";
        return false;
    }
    const auto top = row_band_extent(g, 0, h / 8);
    if (!top || (top->second - top->first + 1) * 2 > w || (top->first + top->second) * 10 < 6 * w ||
        (top->first + top->second) * 10 > 14 * w) {
        why = "no narrow apex at the top centre";
        return false;
    }
    const int foot = h - h / 8;
    if (!band_has_pixels(g, foot, h, 0, w / 3) || !band_has_pixels(g, foot, h, w - w / 3, w) ||
        band_has_pixels(g, foot, h, w * 4 / 10, w * 6 / 10)) {
        why = "no two separate legs at the foot";
        return false;
    }
    const std::vector<QRect> counters = holes(g);
    if (counters.size() != 1) {
        why = "expected one counter, found " + std::to_string(counters.size());
        return false;
    }
    const int cx = counters[0].center().x();
    if (cx * 3 < w || cx * 3 > 2 * w) {
        why = "the counter is not in the middle";
        return false;
    }
    return true;
}

// A blob that was not there, green, in the earlier shot.
std::vector<Blob> new_blobs(const Mask& before, const Mask& after) {
    std::vector<Blob> out;
    for (Blob& b : blobs(after)) {
        std::size_t old = 0;
        for (int i : b.pixels) {
            old += before.on.size() == after.on.size() && before.on[i];
        }
        if (old * 5 < b.pixels.size()) {
            out.push_back(std::move(b));
        }
    }
    return out;
}

// The longest run of letter-sized blobs standing side by side on one line,
// their sizes and gaps those of the window's scale factor `scale`.
QRect text_row(const std::vector<Blob>& candidates, double scale, int& letters) {
    const auto px = [scale](int nominal) { return static_cast<int>(std::lround(nominal * scale)); };
    std::vector<QRect> glyphs;
    for (const Blob& b : candidates) {
        if (b.box.height() >= px(5) && b.box.height() <= px(14) && b.box.width() >= px(2) &&
            b.box.width() <= px(14)) {
            glyphs.push_back(b.box);
        }
    }
    std::sort(glyphs.begin(), glyphs.end(),
              [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    QRect best;
    letters = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        QRect row = glyphs[i];
        int count = 1;
        for (std::size_t j = i + 1; j < glyphs.size(); ++j) {
            const QRect& g = glyphs[j];
            if (std::abs(g.bottom() - glyphs[i].bottom()) > px(2)) {
                continue;
            }
            if (g.left() - row.right() > px(14)) {
                break;
            }
            row = row.united(g);
            ++count;
        }
        if (count > letters) {
            letters = count;
            best = row;
        }
    }
    return best;
}

QString box_text(const QRect& r) {
    return QString("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.left()).arg(r.top());
}

int check_started(const Mask& idle, const Mask& running) {
    for (const Blob& b : new_blobs(idle, running)) {
        const QRect& r = b.box;
        if (r.width() >= 5 && r.width() <= 16 && std::abs(r.width() - r.height()) <= 2) {
            std::printf("green status dot at %s\n", qPrintable(box_text(r)));
            return 0;
        }
    }
    std::printf("no green status dot appeared\n");
    return 1;
}

int check_in_tune(const Mask& before, const Mask& shot) {
    const std::vector<Blob> fresh = new_blobs(before, shot);
    const Blob* letter = nullptr;
    for (const Blob& b : fresh) {
        if (b.box.height() >= 60 && (!letter || b.pixels.size() > letter->pixels.size())) {
            letter = &b;
        }
    }
    if (!letter) {
        std::printf("no big green note letter\n");
        return 1;
    }
    std::string why;
    if (!looks_like_a(blob_mask(*letter, shot.width), why)) {
        std::printf("green note letter at %s is not an A: %s\n", qPrintable(box_text(letter->box)),
                    why.c_str());
        return 1;
    }
    std::vector<Blob> below;
    for (const Blob& b : fresh) {
        if (b.box.top() > letter->box.bottom()) {
            below.push_back(b);
        }
    }
    // The A's ink is about 73 px high at scale 1; the badge's letters grow
    // with it, in the half steps of the scale factors the window is tried at.
    const double scale = std::max(1.0, std::round(letter->box.height() / 73.0 * 2.0) / 2.0);
    int letters = 0;
    const QRect badge = text_row(below, scale, letters);
    // "NASTROJONA": ten capitals in a row.
    if (letters < 8) {
        std::printf("green A at %s, but no green badge text below it (longest row: %d letters)\n",
                    qPrintable(box_text(letter->box)), letters);
        return 1;
    }
    std::printf("green A at %s, in-tune badge text of %d letters at %s\n",
                qPrintable(box_text(letter->box)), letters, qPrintable(box_text(badge)));
    return 0;
}

} // namespace
} // namespace tonkelo::e2e

int main(int argc, char* argv[]) {
    using namespace tonkelo::e2e;
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "started" && mode != "in-tune") {
        std::fprintf(stderr, "usage: read_out started|in-tune BEFORE.png SHOT.png\n");
        return 2;
    }
    const QImage before(QString::fromLocal8Bit(argv[2]));
    const QImage shot(QString::fromLocal8Bit(argv[3]));
    if (before.isNull() || shot.isNull() || before.size() != shot.size()) {
        std::fprintf(stderr, "read_out: cannot read two screenshots of one size\n");
        return 2;
    }
    const Mask a = green_mask(before), b = green_mask(shot);
    return mode == "started" ? check_started(a, b) : check_in_tune(a, b);
}
