#include "ui/chart/LineArea.h"

#include "ui/chart/SvgPath.h"

namespace brevaro::chart {
namespace {

QString dotsPath(std::span<const Point> pixels, double dotRadius)
{
    SvgPath dots;
    for (const Point &p : pixels)
        dots.circle(p, dotRadius);
    return dots.toString();
}

} // namespace

LineAreaPaths lineAreaPaths(std::span<const Point> pixels, double baselineY, double dotRadius)
{
    LineAreaPaths paths;
    const Curve curve = catmullRom(pixels);
    if (curve.segments.empty()) {
        paths.dots = dotsPath(pixels, dotRadius);
        return paths;
    }
    SvgPath line;
    line.curve(curve);
    paths.line = line.toString();

    SvgPath area;
    area.curve(curve);
    area.lineTo({pixels.back().x, baselineY});
    area.lineTo({pixels.front().x, baselineY});
    area.close();
    paths.area = area.toString();
    paths.dots = dotsPath(pixels, dotRadius);
    return paths;
}

LineAreaPaths polylineWithDots(std::span<const Point> pixels, double dotRadius)
{
    LineAreaPaths paths;
    if (pixels.size() > 1) {
        SvgPath line;
        line.moveTo(pixels.front());
        for (const Point &p : pixels.subspan(1))
            line.lineTo(p);
        paths.line = line.toString();
    }
    paths.dots = dotsPath(pixels, dotRadius);
    return paths;
}

} // namespace brevaro::chart
