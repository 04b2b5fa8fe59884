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

QStringList dotPieces(std::span<const Point> pixels, double dotRadius, bool skipCovered, XSpan span)
{
    PieceWriter dots(dotsPerPiece);
    // Dense series: one dot per square of a radius's side; any further dot there would land
    // inside the one drawn. The points come in x order, so one column of squares is open at a time.
    const double cell = std::max(1.0, dotRadius);
    double column = std::nan("");
    std::vector<long long> taken;
    for (const Point &p : pixels) {
        if (!span.contains(p.x))
            continue;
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

// The straight line through `points` (ascending x) between the span's borders, with a point on
// each border it crosses.
std::vector<Point> cutPolyline(std::span<const Point> points, XSpan span)
{
    const auto onVertical = [](Point a, Point b, double x) {
        return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
    };
    std::vector<Point> kept;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point &p = points[i];
        if (p.x <= span.left)
            continue;
        const bool enters = kept.empty() && i > 0 && points[i - 1].x < span.left;
        if (enters)
            kept.push_back(onVertical(points[i - 1], p, span.left));
        else if (kept.empty() && i > 0 && points[i - 1].x == span.left)
            kept.push_back(points[i - 1]);
        if (p.x <= span.right) {
            kept.push_back(p);
            continue;
        }
        if (i > 0 && points[i - 1].x < span.right)
            kept.push_back(onVertical(kept.empty() ? points[i - 1] : kept.back(), p, span.right));
        break;
    }
    return kept;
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

bool XSpan::contains(double x) const
{
    // A point mapped onto a border may land a rounding error beside it.
    constexpr double tolerance = 1e-6;
    return x >= left - tolerance && x <= right + tolerance;
}

LineAreaPaths lineAreaPaths(std::span<const Point> pixels, double baselineY, double dotRadius, XSpan span)
{
    LineAreaPaths paths;
    const bool isDense = dense(pixels);
    paths.dots = dotPieces(pixels, dotRadius, isDense, span);
    if (pixels.size() < 2)
        return paths;
    SvgPath area;
    double first = 0;
    double last = 0;
    if (isDense) {
        const std::vector<Point> reduced = cutPolyline(columnExtremes(pixels, columnWidth), span);
        if (reduced.size() < 2)
            return paths;
        paths.line = polylinePieces(reduced);
        polyline(area, reduced);
        first = reduced.front().x;
        last = reduced.back().x;
    } else {
        const Curve curve = cutToSpan(catmullRom(pixels), span.left, span.right);
        if (curve.segments.empty())
            return paths;
        paths.line = curvePieces(curve);
        area.curve(curve);
        first = curve.start.x;
        last = curve.segments.back().end.x;
    }
    area.lineTo({last, baselineY});
    area.lineTo({first, baselineY});
    area.close();
    paths.area = area.toString();
    return paths;
}

QString bandPath(std::span<const Point> low, std::span<const Point> high, XSpan span)
{
    const std::size_t count = std::min(low.size(), high.size());
    if (count == 0)
        return {};
    const Curve upper = cutToSpan(catmullRom(high.first(count)), span.left, span.right);
    const Curve lower = cutToSpan(catmullRom(low.first(count)), span.left, span.right);
    if (upper.empty || lower.empty)
        return {};
    SvgPath band;
    band.curve(upper);
    // The lower bounds from right to left: the same curve (it is symmetric in its points' order)
    // with its segments walked backwards.
    band.lineTo(lower.segments.empty() ? lower.start : lower.segments.back().end);
    for (std::size_t i = lower.segments.size(); i-- > 0;) {
        const CubicSegment &segment = lower.segments[i];
        band.curveTo({segment.control2, segment.control1, i == 0 ? lower.start : lower.segments[i - 1].end});
    }
    band.close();
    return band.toString();
}

LineAreaPaths polylineWithDots(std::span<const Point> pixels, double dotRadius, XSpan span)
{
    LineAreaPaths paths;
    paths.line = polylinePieces(cutPolyline(pixels, span));
    paths.dots = dotPieces(pixels, dotRadius, false, span);
    return paths;
}

} // namespace brevaro::chart
