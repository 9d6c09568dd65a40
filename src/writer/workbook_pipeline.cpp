#include "writer/workbook_pipeline.h"

#include <string>
#include <utility>
#include <variant>

#include "writer/package_writer.h"
#include "writer/sheet_grid.h"
#include "writer/sheet_pool.h"
#include "writer/table_names.h"
#include "writer/table_ranges.h"
#include "xml/chart_xml.h"
#include "xml/drawing_xml.h"
#include "xml/number_format.h"
#include "xml/style_registry.h"
#include "xml/table_xml.h"
#include "xml/worksheet_xml.h"

namespace corvane {

namespace {

// What the worksheet writer of one sheet reads from the registry.
struct SheetStyles {
    ColumnStyleMap columns;
    CellStyleMap cells;
    ConditionalDxfMap dxfs;
};

// Counters of the parts numbered across the whole workbook, in sheet order.
struct PartNumbers {
    uint64_t table = 1;
    uint64_t drawing = 1;
    uint64_t chart = 1;
    uint64_t image = 1;
};

Status check_sheets(const std::vector<SheetJob>& jobs) {
    for (const auto& job : jobs) {
        if (Status s = validate_sheet_name(job.name); !s) return s;
        if (job.data.batches.empty()) return WriteError::validation("Empty batches");
        for (const ChartSpec& chart : job.options.charts)
            if (Status s = check_chart_references(chart); !s) return s;
        if (Status s = check_sheet_grid(job); !s) return s;
    }
    return {};
}

Result<uint32_t> register_or_fail(StyleRegistry& registry, const CellStyleSpec& spec) {
    StyleIndexOrError r = register_style(registry, spec);
    if (auto* message = std::get_if<std::string>(&r)) return WriteError::validation(*message);
    return std::get<uint32_t>(r);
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
    for (const auto& entry : job.options.cell_styles) {
        auto xf = register_or_fail(registry, entry.style);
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

// Every sheet's table ranges, completed once so that the worksheet (its
// inserted header rows, dimension and auto filter) and the table parts agree;
// names a spreadsheet program would refuse, or that two tables of the
// workbook share, are refused before anything is written.
Result<std::vector<std::vector<CellRange>>> complete_sheet_tables(const std::vector<SheetJob>& jobs) {
    std::vector<const TableSpec*> tables;
    std::vector<std::vector<CellRange>> ranges;
    ranges.reserve(jobs.size());
    for (const auto& job : jobs) {
        for (const TableSpec& table : job.options.tables) tables.push_back(&table);
        auto sheet = complete_table_ranges(job.options.tables, job.data.total_rows(), job.data.fields.size());
        if (!sheet) return sheet.error();
        ranges.push_back(std::move(*sheet));
    }
    if (Status s = check_table_names(tables); !s) return s.error();
    return ranges;
}

SheetPackageInfo package_info(const SheetJob& job) {
    SheetPackageInfo info;
    info.name = job.name;
    info.table_count = job.options.tables.size();
    info.chart_count = job.options.charts.size();
    info.has_drawing = !job.options.charts.empty() || !job.options.images.empty();
    for (const auto& image : job.options.images) info.image_extensions.push_back(image.extension);
    return info;
}

WorksheetInput worksheet_input(const SheetJob& job, const SheetStyles& s,
                               const std::vector<CellRange>& table_ranges) {
    return WorksheetInput{job.data, job.options, s.columns, s.cells, s.dxfs, table_ranges};
}

// One whole worksheet part per sheet, generated on a pool of num_threads
// threads; results in sheet order.
Result<std::vector<ByteBuffer>> write_worksheets_on_pool(
    const std::vector<SheetJob>& jobs, const std::vector<SheetStyles>& styles,
    const std::vector<std::vector<CellRange>>& table_ranges, unsigned num_threads) {
    std::vector<std::optional<Result<ByteBuffer>>> results(jobs.size());
    auto task = [&](size_t i) {
        results[i].emplace(write_worksheet_xml(worksheet_input(jobs[i], styles[i], table_ranges[i])));
    };
    if (auto pool_error = run_sheet_tasks(jobs.size(), num_threads, task))
        return WriteError::validation("Thread pool error: " + *pool_error);
    std::vector<ByteBuffer> sheets;
    sheets.reserve(jobs.size());
    for (auto& r : results) {
        if (!r) continue;  // abandoned after another sheet failed
        if (!r->ok()) return r->error();
        sheets.push_back(std::move(r->value()));
    }
    return sheets;
}

bool needs_sheet_rels(const SheetOptions& o) {
    return !o.hyperlinks.empty() || !o.tables.empty() || !o.charts.empty() || !o.images.empty();
}

// The worksheet and everything hanging off it, in submission order: the
// worksheet, its relationships, its tables, its drawing, charts and media,
// numbered on from the counters of the sheets before it.
// Without a generated worksheet the part is streamed: written while the
// archive is compressed, so that the whole text never exists at once.
void add_sheet_parts(PackageWriter& package, const SheetJob& job, const SheetStyles& styles,
                     const std::vector<CellRange>& table_ranges, size_t n,
                     std::optional<ByteBuffer> worksheet, PartNumbers& numbers) {
    const std::string number = std::to_string(n);
    const SheetOptions& o = job.options;
    const bool has_drawing = !o.charts.empty() || !o.images.empty();
    std::string path = "xl/worksheets/sheet" + number + ".xml";
    if (worksheet) {
        package.add_part(std::move(path), std::move(*worksheet));
    } else {
        package.add_streamed_part(std::move(path), [&job, &styles, &table_ranges](const ChunkSink& sink) {
            return write_worksheet_xml(worksheet_input(job, styles, table_ranges), sink);
        });
    }
    if (needs_sheet_rels(o)) {
        std::optional<uint64_t> drawing;
        if (has_drawing) drawing = numbers.drawing;
        package.add_part("xl/worksheets/_rels/sheet" + number + ".xml.rels",
                         write_sheet_rels_xml(o.hyperlinks, numbers.table, o.tables.size(), drawing));
    }
    for (size_t t = 0; t < o.tables.size(); ++t) {
        const uint64_t n = numbers.table++;
        package.add_part("xl/tables/table" + std::to_string(n) + ".xml",
                         write_table_xml(o.tables[t], table_ranges[t], n, job.data.fields));
    }
    if (has_drawing) {
        const std::string drawing = std::to_string(numbers.drawing++);
        package.add_part("xl/drawings/drawing" + drawing + ".xml", write_drawing_xml(o.charts, o.images));
        package.add_part("xl/drawings/_rels/drawing" + drawing + ".xml.rels",
                         write_drawing_rels_xml(o.charts.size(), o.images, numbers.chart, numbers.image));
    }
    for (const ChartSpec& chart : o.charts)
        package.add_part("xl/charts/chart" + std::to_string(numbers.chart++) + ".xml",
                         write_chart_xml(chart, job.name));
    for (const ImageSpec& image : o.images) {
        ByteBuffer media(image.data.size());
        media.append(image.data);
        package.add_part("xl/media/image" + std::to_string(numbers.image++) + "." + image.extension,
                         std::move(media));
    }
}

}  // namespace

Result<ByteBuffer> write_workbook(const std::vector<SheetJob>& jobs, unsigned num_threads,
                                  const std::optional<std::string>& file) {
    if (Status s = check_sheets(jobs); !s) return s.error();
    auto table_ranges = complete_sheet_tables(jobs);
    if (!table_ranges) return table_ranges.error();

    StyleRegistry registry;
    std::vector<SheetStyles> styles;
    styles.reserve(jobs.size());
    for (const auto& job : jobs) {
        auto s = register_sheet_styles(registry, job);
        if (!s) return s.error();
        styles.push_back(std::move(*s));
    }

    // Several sheets on a pool are generated whole, side by side; otherwise
    // each sheet is streamed into the archive in turn, stopping at the first
    // failure.
    std::vector<std::optional<ByteBuffer>> worksheets(jobs.size());
    if (num_threads >= 2 && jobs.size() >= 2) {
        auto generated = write_worksheets_on_pool(jobs, styles, *table_ranges, num_threads);
        if (!generated) return generated.error();
        for (size_t i = 0; i < jobs.size(); ++i) worksheets[i] = std::move(generated->at(i));
    }

    PackageWriter package;
    std::vector<SheetPackageInfo> infos;
    infos.reserve(jobs.size());
    for (const auto& job : jobs) infos.push_back(package_info(job));
    package.add_package_parts(infos, &registry);

    PartNumbers numbers;
    for (size_t i = 0; i < jobs.size(); ++i)
        add_sheet_parts(package, jobs[i], styles[i], table_ranges->at(i), i + 1, std::move(worksheets[i]),
                        numbers);

    if (file) {
        if (Status s = package.write_to_file(*file); !s) return s.error();
        return ByteBuffer{};
    }
    return package.write_to_bytes();
}

}  // namespace corvane
