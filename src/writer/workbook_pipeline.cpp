#include "writer/workbook_pipeline.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "writer/package_writer.h"
#include "writer/sheet_checks.h"
#include "xml/chart_xml.h"
#include "xml/drawing_xml.h"
#include "xml/hyperlink_target.h"
#include "xml/legacy_worksheet_xml.h"
#include "xml/number_format.h"
#include "xml/style_registry.h"
#include "xml/table_xml.h"
#include "xml/worksheet_xml.h"

namespace corvane {

namespace {

// What the worksheet writer of one sheet reads from the registry.
struct SheetStyles {
    ColumnStyleMap columns;
    ColumnStyleMap type_defaults;  // the columns without a format of their own
    CellStyleMap cells;
    ConditionalDxfMap dxfs;
};

// Counters of the parts numbered across the whole workbook, in sheet order.
struct PartNumbers {
    uint64_t table = 1;
    uint64_t drawing = 1;
    uint64_t chart = 1;
};

// Where each picture's bytes are stored. Pictures of the same bytes and
// extension, on one sheet or several, share one media part; parts are
// numbered in the order of the pictures that first need them.
struct SheetMedia {
    std::vector<uint64_t> numbers;  // per picture, in list order
    std::vector<char> first_use;    // per picture: its part is stored with this sheet
};

std::vector<SheetMedia> plan_media(const std::vector<SheetJob>& jobs) {
    std::vector<SheetMedia> plan(jobs.size());
    std::vector<const ImageSpec*> stored;                 // by part number - 1
    std::unordered_multimap<size_t, uint64_t> by_hash;  // hash of bytes and extension -> number
    for (size_t i = 0; i < jobs.size(); ++i) {
        const auto& images = jobs[i].options.images;
        plan[i].numbers.resize(images.size());
        plan[i].first_use.resize(images.size());
        for (size_t k = 0; k < images.size(); ++k) {
            const ImageSpec& image = images[k];
            const std::string_view bytes = image.bytes();
            const size_t h = std::hash<std::string_view>{}(bytes) ^ (std::hash<std::string>{}(image.extension) << 1);
            uint64_t number = 0;
            auto [first, last] = by_hash.equal_range(h);
            for (auto it = first; it != last && number == 0; ++it) {
                const ImageSpec& known = *stored[it->second - 1];
                if (known.extension == image.extension && known.bytes() == bytes) number = it->second;
            }
            if (number == 0) {
                stored.push_back(&image);
                number = stored.size();
                by_hash.emplace(h, number);
                plan[i].first_use[k] = 1;
            }
            plan[i].numbers[k] = number;
        }
    }
    return plan;
}

Result<uint32_t> register_or_fail(StyleRegistry& registry, const CellStyleSpec& spec) {
    StyleIndexOrError r = register_style(registry, spec);
    if (auto* message = std::get_if<std::string>(&r)) return WriteError::validation(*message);
    return std::get<uint32_t>(r);
}

// The number format the data cells of column k show without a cell style:
// the column's own, else the one its type takes by default.
std::optional<NumberFormat> column_number_format(const SheetJob& job, size_t k) {
    const ArrowField& field = job.data.fields[k];
    auto it = job.options.column_formats.find(field.name);
    if (it != job.options.column_formats.end()) return it->second;
    return type_default_format(field.value_type());
}

// Whether sheet row `row` lies at or below the first data row, where the
// column's number format applies.
bool in_or_below_data(const SheetOptions& o, uint64_t row) {
    const uint64_t header_row = std::max<uint64_t>(o.data_start_row, 1);
    return row > header_row || (row == header_row && !o.write_header_row);
}

// A cell style that says nothing of the number format keeps the one its
// column gives the cells from the data on: a bold date must still read as a
// date, not as its serial number.
CellStyleSpec with_column_format(const SheetJob& job, const CellStyleEntry& entry) {
    CellStyleSpec spec = entry.style;
    if (!spec.number_format && entry.col < job.data.fields.size() && in_or_below_data(job.options, entry.row))
        spec.number_format = column_number_format(job, entry.col);
    return spec;
}

// Column formats, then per-cell styles, then the styles of conditional rules:
// the order fixes the indices every sheet's cells refer to.
Result<SheetStyles> register_sheet_styles(StyleRegistry& registry, const SheetJob& job) {
    SheetStyles styles;
    const auto& fields = job.data.fields;
    if (!job.options.column_formats.empty()) {
        for (size_t k = 0; k < fields.size(); ++k) {
            auto it = job.options.column_formats.find(fields[k].name);
            if (it == job.options.column_formats.end()) continue;
            CellStyleSpec spec;
            spec.number_format = it->second;
            auto xf = register_or_fail(registry, spec);
            if (!xf) return xf.error();
            styles.columns[k] = *xf;
        }
    }
    for (size_t k = 0; k < fields.size(); ++k) {
        if (styles.columns.contains(k)) continue;
        CellStyleSpec spec;
        spec.number_format = type_default_format(fields[k].value_type());
        if (!spec.number_format) continue;
        auto xf = register_or_fail(registry, spec);
        if (!xf) return xf.error();
        styles.type_defaults[k] = *xf;
    }
    for (const auto& entry : job.options.cell_styles) {
        auto xf = register_or_fail(registry, with_column_format(job, entry));
        if (!xf) return xf.error();
        styles.cells[CellKey{entry.row, entry.col}] = *xf;
    }
    const auto& rules = job.options.conditional_formats;
    for (size_t p = 0; p < rules.size(); ++p) {
        if (!rules[p].has_dxf()) continue;
        auto xf = register_or_fail(registry, rules[p].style);
        if (!xf) return xf.error();
        styles.dxfs[p] = add_dxf(registry, rules[p].style);
    }
    return styles;
}

SheetPackageInfo package_info(const SheetJob& job, const SheetLayout& layout, const SheetMedia& media) {
    SheetPackageInfo info;
    info.filter = layout.sheet_filter;
    info.name = job.name;
    info.table_count = job.options.tables.size();
    info.chart_count = job.options.charts.size();
    info.has_drawing = !job.options.charts.empty() || !job.options.images.empty();
    for (size_t k = 0; k < job.options.images.size(); ++k)
        if (media.first_use[k]) info.image_extensions.push_back(job.options.images[k].extension);
    return info;
}

WorksheetInput worksheet_input(const SheetJob& job, const SheetStyles& s, const SheetLayout& layout) {
    return WorksheetInput{job.data, job.options, s.columns, s.cells, s.dxfs, layout, &s.type_defaults};
}

// The worksheet text of a sheet, produced while the archive is written.
PartWriter worksheet_writer(const SheetJob& job, const SheetStyles& styles, const SheetLayout& layout) {
    if (job.legacy_columns) {
        return [&job](const ChunkSink& sink) {
            return write_legacy_worksheet_xml(*job.legacy_columns, !job.options.charts.empty(), sink);
        };
    }
    return [&job, &styles, &layout](const ChunkSink& sink) {
        return write_worksheet_xml(worksheet_input(job, styles, layout), sink);
    };
}

// A legacy sheet's drawing holds only its charts, with ids of their own.
ByteBuffer drawing_xml(const SheetJob& job) {
    if (job.legacy_columns) return write_charts_only_drawing_xml(job.options.charts);
    return write_drawing_xml(job.options.charts, job.options.images);
}

bool needs_sheet_rels(const SheetOptions& o) {
    return has_external_link(o.hyperlinks) || !o.tables.empty() || !o.charts.empty() || !o.images.empty();
}

// The worksheet and everything hanging off it, in submission order: the
// worksheet, its relationships, its tables, its drawing, charts and media,
// numbered on from the counters of the sheets before it. The worksheet is
// streamed: written while the archive is compressed, so that the whole text
// never exists at once.
void add_sheet_parts(PackageWriter& package, const SheetJob& job, const SheetStyles& styles,
                     const SheetLayout& layout, size_t n, PartNumbers& numbers, const SheetMedia& media) {
    const std::string number = std::to_string(n);
    const SheetOptions& o = job.options;
    const bool has_drawing = !o.charts.empty() || !o.images.empty();
    package.add_streamed_part("xl/worksheets/sheet" + number + ".xml",
                              worksheet_writer(job, styles, layout));
    if (needs_sheet_rels(o)) {
        std::optional<uint64_t> drawing;
        if (has_drawing) drawing = numbers.drawing;
        package.add_part("xl/worksheets/_rels/sheet" + number + ".xml.rels",
                         write_sheet_rels_xml(o.hyperlinks, numbers.table, o.tables.size(), drawing));
    }
    for (size_t t = 0; t < o.tables.size(); ++t) {
        const uint64_t n = numbers.table++;
        package.add_part("xl/tables/table" + std::to_string(n) + ".xml",
                         write_table_xml(o.tables[t], layout.table_ranges[t], n, layout.table_columns[t]));
    }
    if (has_drawing) {
        const std::string drawing = std::to_string(numbers.drawing++);
        package.add_part("xl/drawings/drawing" + drawing + ".xml", drawing_xml(job));
        package.add_part("xl/drawings/_rels/drawing" + drawing + ".xml.rels",
                         write_drawing_rels_xml(o.charts.size(), o.images, numbers.chart, media.numbers));
    }
    for (const ChartSpec& chart : o.charts)
        package.add_part("xl/charts/chart" + std::to_string(numbers.chart++) + ".xml",
                         write_chart_xml(chart, ChartSheet{job.name, layout.name_rows}));
    for (size_t k = 0; k < o.images.size(); ++k) {
        if (!media.first_use[k]) continue;
        const ImageSpec& image = o.images[k];
        ByteBuffer part(image.bytes().size());
        part.append(image.bytes());
        package.add_part("xl/media/image" + std::to_string(media.numbers[k]) + "." + image.extension,
                         std::move(part));
    }
}

}  // namespace

Result<ArchivePieces> write_workbook(const std::vector<SheetJob>& jobs, uint64_t num_threads,
                                     const std::optional<std::string>& file) {
    auto layouts = check_sheets(jobs);
    if (!layouts) return layouts.error();

    StyleRegistry registry;
    std::vector<SheetStyles> styles;
    styles.reserve(jobs.size());
    for (const auto& job : jobs) {
        auto s = register_sheet_styles(registry, job);
        if (!s) return s.error();
        styles.push_back(std::move(*s));
    }

    // The worksheets are generated while the archive is compressed, side by
    // side on num_threads threads when there are several.
    PackageWriter package(num_threads);
    std::vector<SheetPackageInfo> infos;
    infos.reserve(jobs.size());
    const std::vector<SheetMedia> media = plan_media(jobs);
    for (size_t i = 0; i < jobs.size(); ++i) infos.push_back(package_info(jobs[i], layouts->at(i), media[i]));
    package.add_package_parts(infos, &registry);

    PartNumbers numbers;
    for (size_t i = 0; i < jobs.size(); ++i)
        add_sheet_parts(package, jobs[i], styles[i], layouts->at(i), i + 1, numbers, media[i]);

    if (file) {
        if (Status s = package.write_to_file(*file); !s) return s.error();
        return ArchivePieces{};
    }
    return package.write_to_bytes();
}

}  // namespace corvane
