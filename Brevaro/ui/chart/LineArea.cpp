#include "ui/chart/LineArea.h"

#include "ui/chart/SvgPath.h"

#include <algorithm>
#include <cmath>

namespace brevaro::chart {
namespace {

constexpr double denseSpacing = 2; // pixels per value below which a curve shows nothing more
// Columns of a dense line: narrower than its stroke, so nothing between the extremes shows.
constexpr double columnWidth = 2;
constexpr std::size_t segmentsPerPiece = 32;
constexpr std::size_t dotsPerPiece = 16;

// Collects path data and cuts it into pieces of a given number of elements.
class PieceWriter
{
public:
    explicit PieceWriter(std::size_t perPiece) : m_perPiece(perPiece) {}

    SvgPath &next()
    {
        if (m_count == m_perPiece)
            flush();
        ++m_count;
        return m_path;
    }
    QStringList finish()
    {
        flush();
        return std::move(m_pieces);
    }

private:
    void flush()
    {
        if (!m_path.isEmpty())
            m_pieces.append(m_path.toString());
        m_path = SvgPath();
        m_count = 0;
    }

    std::size_t m_perPiece;
    std::size_t m_count = 0;
    SvgPath m_path;
    QStringList m_pieces;
};

QStringList dotPieces(std::span<const Point> pixels, double dotRadius, bool skipCovered)
{
    PieceWriter dots(dotsPerPiece);
    // Dense series: one dot per square of a radius's side; any further dot there would land
    // inside the one drawn. The points come in x order, so one column of squares is open at a time.
    const double cell = std::max(1.0, dotRadius);
    double column = std::nan("");
    std::vector<long long> taken;
    for (const Point &p : pixels) {
        if (skipCovered) {
            const double x = std::floor(p.x / cell);
            if (x != column) {
                column = x;
                taken.clear();
            }
            const auto y = static_cast<long long>(std::floor(p.y / cell));
            if (std::find(taken.begin(), taken.end(), y) != taken.end())
                continue;
            taken.push_back(y);
        }
        dots.next().circle(p, dotRadius);
    }
    return dots.finish();
}

QStringList polylinePieces(std::span<const Point> points)
{
    PieceWriter line(segmentsPerPiece);
    for (std::size_t i = 1; i < points.size(); ++i) {
        SvgPath &path = line.next();
        if (path.isEmpty())
            path.moveTo(points[i - 1]);
        path.lineTo(points[i]);
    }
    return line.finish();
}

QStringList curvePieces(const Curve &curve)
{
    PieceWriter line(segmentsPerPiece);
    Point from = curve.start;
    for (const CubicSegment &segment : curve.segments) {
        SvgPath &path = line.next();
        if (path.isEmpty())
            path.moveTo(from);
        path.curveTo(segment);
        from = segment.end;
    }
    return line.finish();
}

void polyline(SvgPath &path, std::span<const Point> points)
{
    path.moveTo(points.front());
    for (const Point &p : points.subspan(1))
        path.lineTo(p);
}

bool dense(std::span<const Point> pixels)
{
    if (pixels.size() < 3)
        return false;
    const double width = pixels.back().x - pixels.front().x;
    return width < denseSpacing * double(pixels.size() - 1);
}

} // namespace

std::vector<Point> columnExtremes(std::span<const Point> pixels, double columnWidth)
{
    std::vector<Point> kept;
    kept.reserve(std::min<std::size_t>(pixels.size(), 4096));
    std::size_t start = 0;
    while (start < pixels.size()) {
        const double column = std::floor(pixels[start].x / columnWidth);
        std::size_t end = start + 1;
        std::size_t low = start;
        std::size_t high = start;
        while (end < pixels.size() && std::floor(pixels[end].x / columnWidth) == column) {
            if (pixels[end].y < pixels[low].y)
                low = end;
            if (pixels[end].y > pixels[high].y)
                high = end;
            ++end;
        }
        // In the order they occur, without repeating one; the series keeps its own ends.
        const std::size_t picks[4] = {start == 0 ? 0 : std::min(low, high), std::min(low, high),
                                      std::max(low, high), end == pixels.size() ? end - 1 : std::max(low, high)};
        for (const std::size_t pick : picks) {
            if (kept.empty() || !(kept.back() == pixels[pick]))
                kept.push_back(pixels[pick]);
        }
        start = end;
    }
    return kept;
}

LineAreaPaths lineAreaPaths(std::span<const Point> pixels, double baselineY, double dotRadius)
{
    LineAreaPaths paths;
    const bool isDense = dense(pixels);
    paths.dots = dotPieces(pixels, dotRadius, isDense);
    if (pixels.size() < 2)
        return paths;
    SvgPath area;
    if (isDense) {
        const std::vector<Point> reduced = columnExtremes(pixels, columnWidth);
        paths.line = polylinePieces(reduced);
        polyline(area, reduced);
    } else {
        const Curve curve = catmullRom(pixels);
        paths.line = curvePieces(curve);
        area.curve(curve);
    }
    area.lineTo({pixels.back().x, baselineY});
    area.lineTo({pixels.front().x, baselineY});
    area.close();
    paths.area = area.toString();
    return paths;
}

QString bandPath(std::span<const Point> low, std::span<const Point> high)
{
    const std::size_t count = std::min(low.size(), high.size());
    if (count == 0)
        return {};
    SvgPath band;
    band.curve(catmullRom(high.first(count)));
    std::vector<Point> backwards(low.begin(), low.begin() + std::ptrdiff_t(count));
    std::reverse(backwards.begin(), backwards.end());
    const Curve lower = catmullRom(backwards);
    band.lineTo(lower.start);
    for (const CubicSegment &segment : lower.segments)
        band.curveTo(segment);
    band.close();
    return band.toString();
}

LineAreaPaths polylineWithDots(std::span<const Point> pixels, double dotRadius)
{
    LineAreaPaths paths;
    paths.line = polylinePieces(pixels);
    paths.dots = dotPieces(pixels, dotRadius, false);
    return paths;
}

} // namespace brevaro::chart
