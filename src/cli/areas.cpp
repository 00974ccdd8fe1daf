/*
 * Turns the files named by a recipe's areas into distance indexes, and words what was found for
 * display. Reading comes first: each file, shapefile or object list, is gathered into one
 * KeepShapes, measured into a summary and then indexed out to the farthest distance asked of that
 * area. The two reporting functions work from the summaries alone and never open a file. Areas,
 * summaries and the recipe's own list are matched by position, so their order must stay the same
 * throughout. Bad input is collected as problem texts rather than ending the run at the first one.
 */
#include "areas.h"

#include <algorithm>
#include <cmath>

#include "engine/mask/object_list.h"
#include "engine/mask/shape_file.h"
#include "engine/platform.h"

namespace velstra2::cli {

namespace {

// Decides by the last four characters, ignoring case, so "roads.SHP" counts. The cast to unsigned
// char is needed because tolower is undefined for negative values, which bytes above 127 can be
// where char is signed.
bool isShapefile(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".shp";
}

// A shapefile's shapes into the keep-out's shapes: polylines' and polygons'
// parts, points and multipoints' points, each shape's half-width.
class IntoKeepShapes final : public ShapeSink {
public:
    explicit IntoKeepShapes(KeepShapes& out) : out_(out) {}
    // Has to run before the first shape, since the kind stored here decides whether points or
    // parts are filled.
    void begin(ShapeKind kind, std::int64_t records, std::uint64_t) override {
        kind_ = kind;
        out_.halfWidth.reserve(static_cast<std::size_t>(records));
    }
    void shape(const ShapeView& s) override {
        // The id is the shape's position in halfWidth, so it must be taken before the push. A
        // width of 12 is stored as 6, the distance from the line to either side.
        const auto id = static_cast<std::uint32_t>(out_.halfWidth.size());
        out_.halfWidth.push_back(s.width / 2);
        if (kind_ == ShapeKind::Point || kind_ == ShapeKind::MultiPoint) {
            for (const ShapePoint& p : s.points) {
                out_.pointX.push_back(p.x);
                out_.pointY.push_back(p.y);
                // All points of a multipoint carry the same id and so share one half-width.
                out_.pointShape.push_back(id);
            }
            return;
        }
        for (std::size_t i = 0; i < s.parts(); ++i) {
            KeepShapes::Part part;
            part.shape = id;
            // Marks polygon parts as rings; a polyline's parts stay open lines.
            part.ring = kind_ == ShapeKind::Polygon;
            for (const ShapePoint& p : s.part(i)) {
                part.x.push_back(p.x);
                part.y.push_back(p.y);
            }
            out_.parts.push_back(std::move(part));
        }
    }

private:
    KeepShapes& out_;
    ShapeKind kind_ = ShapeKind::Point;
};

}  // namespace

std::vector<KeepArea> readAreas(const Recipe& recipe, std::vector<AreaSummary>& summaries,
                                std::vector<std::string>& problems) {
    // Each area's reach: the most any layer asks of it.
    std::vector<double> reach(recipe.areas.size(), 0.0);
    for (const RecipeLayer& l : recipe.layers)
        for (const auto* keeps : {&l.rules.keepOuts, &l.rules.keepIns})
            for (const LayerKeep& k : *keeps) reach[k.area] = std::max(reach[k.area], k.distance + k.fade);
    std::vector<KeepArea> areas;
    summaries.clear();
    for (std::size_t i = 0; i < recipe.areas.size(); ++i) {
        const RecipeArea& a = recipe.areas[i];
        KeepShapes shapes;
        AreaSummary summary;
        try {
            if (isShapefile(a.file)) {
                IntoKeepShapes into(shapes);
                const ShapeFileInfo info = readShapeFile(a.file, a.widthField, into);
                summary.kind = std::string(shapeKindName(info.kind)) + "s";
                summary.shapes = info.shapes;
                summary.nullShapes = info.nullShapes;
                // A shapefile without shapes passes here whatever its kind, as it holds nothing of
                // the wrong sort.
                if (a.in && info.kind != ShapeKind::Polygon && info.shapes > 0)
                    problems.push_back(recipe.where(a.fileAt) + "the keep-in " + "\"" + a.name +
                                       "\" grows layers inside polygons, but \"" + a.file + "\" holds " + summary.kind);
            } else {
                if (!a.widthField.empty())
                    problems.push_back(recipe.where(a.widthFieldAt) + "width-field names a field of a shapefile's "
                                       "table, but \"" + a.file + "\" is an object list, which has none");
                if (a.in)
                    problems.push_back(recipe.where(a.fileAt) + "the keep-in \"" + a.name +
                                       "\" grows layers inside polygons, but \"" + a.file +
                                       "\" is an object list, of points");
                ObjectListReader list(a.file);
                ListedObject o;
                // Objects of a list have no width, so a single shape 0 of half-width zero serves
                // them all. The count of objects is therefore kept in the summary, not taken from
                // halfWidth.
                shapes.halfWidth = {0.0};
                while (list.next(o)) {
                    shapes.pointX.push_back(o.x);
                    shapes.pointY.push_back(o.y);
                    shapes.pointShape.push_back(0);
                    ++summary.shapes;
                }
                summary.kind = "an object list";
            }
        } catch (const ShapeFileError& e) {
            // The loop carries on after a failed file, so one run reports the problems of every
            // area.
            problems.push_back(recipe.where(a.fileAt) + printable(e.what()));
        } catch (const ObjectListError& e) {
            problems.push_back(recipe.where(a.fileAt) + printable(e.what()));
        }
        summary.segments = shapes.segments();
        summary.points = shapes.points();
        summary.extent = shapes.extent();
        // Added even when reading failed, with whatever was gathered until then: skipping it would
        // shift later areas away from their positions in the recipe, which the layers' k.area
        // refers to.
        areas.push_back(KeepArea{a.name, a.in, KeepIndex(shapes, reach[i])});
        summary.bytes = areas.back().index.bytes();
        summaries.push_back(summary);
    }
    return areas;
}

std::vector<std::string> areaLines(const Recipe& recipe, const std::vector<AreaSummary>& summaries) {
    std::vector<std::string> lines;
    const auto n = [](double v) { return platform::decimalText(v); };
    for (std::size_t i = 0; i < summaries.size() && i < recipe.areas.size(); ++i) {
        const RecipeArea& a = recipe.areas[i];
        const AreaSummary& s = summaries[i];
        std::string line = std::string(a.in ? "Keep-in" : "Keep-out") + " \"" + a.name + "\": " + s.kind + " of \"" +
                           a.file + "\", " + std::to_string(s.shapes) +
                           (s.kind == "an object list" ? " object(s)" : " shape(s)");
        if (s.nullShapes > 0) line += " (and " + std::to_string(s.nullShapes) + " null shape(s), skipped)";
        if (s.segments > 0) line += ", " + std::to_string(s.segments) + " segment(s)";
        // For an object list the point count would only repeat the number of objects.
        if (s.points > 0 && s.kind != "an object list") line += ", " + std::to_string(s.points) + " point(s)";
        if (s.extent) {
            const auto& [w, so, e, no] = *s.extent;
            line += "; from " + n(w) + ", " + n(so) + " to " + n(e) + ", " + n(no);
        }
        char mib[32];
        // 1572864 bytes, for example, are shown as 1.5 MiB.
        std::snprintf(mib, sizeof mib, "%.1f", static_cast<double>(s.bytes) / (1024.0 * 1024.0));
        line += "; its index " + std::string(mib) + " MiB";
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> areasOutside(const Recipe& recipe, const std::vector<AreaSummary>& summaries, double landmass,
                                      double originEast, double originNorth) {
    std::vector<std::string> warnings;
    const auto n = [](double v) { return platform::decimalText(v); };
    for (std::size_t i = 0; i < summaries.size() && i < recipe.areas.size(); ++i) {
        // An area without shapes has no extent to unpack and gets no warning.
        if (!summaries[i].extent) continue;
        const auto& [w, s, e, no] = *summaries[i].extent;
        // Compares bounding extents with strict signs, so touching an edge is not outside: with
        // origin 0 and a landmass of 4096, a west edge at 4096 passes and one at 4097 warns. The
        // area's reach is not counted.
        const bool outside = e < originEast || w > originEast + landmass || no < originNorth || s > originNorth + landmass;
        if (!outside) continue;
        const RecipeArea& a = recipe.areas[i];
        warnings.push_back("the " + std::string(a.in ? "keep-in" : "keep-out") + " \"" + a.name + "\" (\"" + a.file +
                           "\") lies wholly outside the landmass, from " + n(w) + ", " + n(s) + " to " + n(e) + ", " +
                           n(no) + ", where the landmass lies from " + n(originEast) + ", " + n(originNorth) + " to " +
                           n(originEast + landmass) + ", " + n(originNorth + landmass) +
                           ": is the origin right? (origin, --origin, or a georeferenced heightmap's corner)");
    }
    return warnings;
}

}  // namespace velstra2::cli
