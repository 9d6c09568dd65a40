#include "xml/worksheet_rows.h"
#include "core/caller_text.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "xml/style_registry.h"
#include "xml/worksheet_links.h"

namespace corvane {

namespace {

// Scratch area for the references of one row: the decimal row number is
// written once at the end and each cell's letters are placed right before it.
class RowRef {
public:
    explicit RowRef(uint64_t row) { end_ = digits_at_ + uint_text(row, text_ + digits_at_); }
    std::string_view cell(const ColumnRef& col) {
        char* start = text_ + digits_at_ - col.size;
        for (size_t i = 0; i < col.size; ++i) start[i] = col.letters[i];
        return {start, end_ - digits_at_ + col.size};
    }
    std::string_view digits() const { return {text_ + digits_at_, end_ - digits_at_}; }

private:
    char text_[kMaxColumnLetters + kIntTextMax];
    size_t digits_at_ = kMaxColumnLetters;
    size_t end_ = kMaxColumnLetters;
};


std::optional<uint32_t> find_cell_style(const CellStyleMap& styles, uint64_t row, uint64_t col) {
    if (styles.empty()) return std::nullopt;
    auto it = styles.find(CellKey{row, col});
    if (it == styles.end()) return std::nullopt;
    return it->second;
}

void open_row(ByteBuffer& out, const SheetOptions& options, uint64_t number, std::string_view digits) {
    out.lit("<row r=\"");
    out.append(digits);
    out.push_back('"');
    if (!options.row_heights.empty()) {
        auto it = options.row_heights.find(number);
        if (it != options.row_heights.end()) {
            out.lit(" ht=\"");
            float_text(out, it->second);
            out.lit("\" customHeight=\"1\"");
        }
    }
    if (!options.hidden_rows.empty() && options.hidden_rows.contains(number))
        out.lit(" hidden=\"1\"");
    out.push_back('>');
}
// ---- rows ---------------------------------------------------------------

struct SheetRows {
    ByteBuffer& out;
    const WorksheetInput& in;
    const std::vector<ColumnRef>& refs;
};

bool before(const CellKey& a, const CellKey& b) { return a.row < b.row || (a.row == b.row && a.col < b.col); }

// A cell that cell_styles, formulas or hyperlinks name, with what applies to it.
struct OptionCell {
    uint64_t row = 0;
    uint64_t col = 0;
    std::optional<uint32_t> style;       // the cell's own style
    std::optional<Formula> formula;      // the last formula naming the cell
    std::optional<Hyperlink> hyperlink;  // the last hyperlink naming the cell
};

// The cells that cell_styles, formulas and hyperlinks name, one at a
// time, in sheet order, each with its style, the last formula and the last
// hyperlink that name it. Merges the three sorted sources as it goes, so
// that a sheet with a formula on every row needs no list of its own cells.
class OptionCursor {
public:
    OptionCursor(const SheetOptions& options, const OptionSources& sources)
        : formulas_(options.formulas), hyperlinks_(options.hyperlinks), sources_(sources) {
        load();
    }

    bool done() const { return done_; }
    const OptionCell& operator*() const { return cell_; }
    const OptionCell* operator->() const { return &cell_; }
    bool in_row(uint64_t row) const { return !done_ && cell_.row == row; }
    void operator++() { load(); }
    void skip_rows_before(uint64_t row) {
        while (!done_ && cell_.row < row) load();
    }

private:
    static size_t position(const std::vector<size_t>& order, size_t i) { return order.empty() ? i : order[i]; }
    template <class View>
    static CellKey key(const CellTextList<View>& list, const std::vector<size_t>& order, size_t i) {
        const size_t at = position(order, i);
        return CellKey{list.row_at(at), list.col_at(at)};
    }

    void load() {
        const bool more_formulas = f_ < formulas_.size();
        const bool more_links = h_ < hyperlinks_.size();
        const bool more_styles = s_ < sources_.styles.size();
        if (!more_formulas && !more_links && !more_styles) {
            done_ = true;
            return;
        }
        CellKey next{UINT64_MAX, UINT64_MAX};
        if (more_formulas) next = key(formulas_, sources_.formula_order, f_);
        if (more_links && before(key(hyperlinks_, sources_.hyperlink_order, h_), next))
            next = key(hyperlinks_, sources_.hyperlink_order, h_);
        if (more_styles && before(sources_.styles[s_].first, next)) next = sources_.styles[s_].first;
        cell_.row = next.row;
        cell_.col = next.col;
        cell_.style.reset();
        cell_.formula.reset();
        cell_.hyperlink.reset();
        // Of several entries for one cell the later in its list decides.
        for (; f_ < formulas_.size() && key(formulas_, sources_.formula_order, f_) == next; ++f_)
            cell_.formula = formulas_[position(sources_.formula_order, f_)];
        for (; h_ < hyperlinks_.size() && key(hyperlinks_, sources_.hyperlink_order, h_) == next; ++h_)
            cell_.hyperlink = hyperlinks_[position(sources_.hyperlink_order, h_)];
        if (more_styles && sources_.styles[s_].first == next) cell_.style = sources_.styles[s_++].second;
    }

    const CellTextList<Formula>& formulas_;
    const CellTextList<Hyperlink>& hyperlinks_;
    const OptionSources& sources_;
    size_t f_ = 0;
    size_t h_ = 0;
    size_t s_ = 0;
    OptionCell cell_;
    bool done_ = false;
};

ColumnRef column_ref(uint64_t col) {
    ColumnRef ref;
    ref.size = static_cast<uint8_t>(column_letters(col, ref.letters));
    return ref;
}

// A cell with no data under it: its formula, else its hyperlink, else an
// empty cell in its style.
void write_option_cell(ByteBuffer& out, std::string_view ref, const OptionCell& cell) {
    if (cell.formula)
        write_formula_cell(out, ref, cell.style, *cell.formula);
    else if (cell.hyperlink)
        write_hyperlink_cell(out, ref, *cell.hyperlink);
    else
        write_empty_cell(out, ref, cell.style);
}

// After a row's own cells: the option cells of that row right of the last
// column, in column order. `next` moves past every option cell of the row;
// those within the columns belong to whatever the row holds there.
void write_cells_beside(const SheetRows& s, RowRef& ref, uint64_t number, OptionCursor& next) {
    const uint64_t columns = s.refs.size();
    next.skip_rows_before(number);
    for (; next.in_row(number); ++next)
        if (next->col >= columns) write_option_cell(s.out, ref.cell(column_ref(next->col)), *next);
}

// Calls `take(row, col)` for every cell that cell_styles, formulas or
// hyperlinks name, in no particular order.
template <class Take>
void for_each_option_cell(const WorksheetInput& in, Take&& take) {
    for (size_t i = 0; i < in.options.formulas.size(); ++i)
        take(in.options.formulas.row_at(i), in.options.formulas.col_at(i));
    for (size_t i = 0; i < in.options.hyperlinks.size(); ++i)
        take(in.options.hyperlinks.row_at(i), in.options.hyperlinks.col_at(i));
    for (const auto& [cell, xf] : in.cell_styles) take(cell.row, cell.col);
}

// Every row number below `first_data_row` that has an option cell.
std::vector<uint64_t> rows_with_option_cells(const WorksheetInput& in, uint64_t first_data_row) {
    std::vector<uint64_t> rows;
    for_each_option_cell(in, [&](uint64_t row, uint64_t) {
        if (row < first_data_row) rows.push_back(row);
    });
    return rows;
}

// A text cell of a row above the data: a column name or a caller's text.
struct RowText {
    uint64_t col = 0;
    std::optional<uint32_t> style;
    std::string_view text;
};

// A text cell that a per-cell option names, as on a data row: a formula takes
// its place, a link shows its display text or else the cell's own text in
// the link style, and the cell's own style wins over the row's.
void write_text_option_cell(ByteBuffer& out, std::string_view ref, const OptionCell& cell, const RowText& own) {
    const std::optional<uint32_t> style = cell.style ? cell.style : own.style;
    if (cell.formula) return write_formula_cell(out, ref, style, *cell.formula);
    if (cell.hyperlink && (cell.hyperlink->display_text || own.text.empty()))
        return write_hyperlink_cell(out, ref, *cell.hyperlink);
    write_string_cell(out, ref, cell.hyperlink ? std::optional<uint32_t>(kXfHyperlink) : style, own.text);
}

// The cells of a row above the data in column order: its own texts (by
// column, one per column) merged with the option cells of the row.
void write_text_row_cells(const SheetRows& s, RowRef& row, uint64_t number, const std::vector<RowText>& texts,
                          OptionCursor& next) {
    next.skip_rows_before(number);
    size_t t = 0;
    while (t < texts.size() || next.in_row(number)) {
        const bool option = next.in_row(number) && (t == texts.size() || next->col <= texts[t].col);
        if (!option) {
            write_string_cell(s.out, row.cell(s.refs[texts[t].col]), texts[t].style, texts[t].text);
            ++t;
        } else if (t < texts.size() && next->col == texts[t].col) {
            write_text_option_cell(s.out, row.cell(s.refs[texts[t].col]), *next, texts[t]);
            ++t;
            ++next;
        } else {
            write_option_cell(s.out, row.cell(column_ref(next->col)), *next);
            ++next;
        }
    }
}

// The caller's texts of one row by column; of two for one cell the later wins.
std::vector<RowText> caller_texts(const std::vector<const HeaderContent*>& entries) {
    std::vector<RowText> texts;
    for (const HeaderContent* entry : entries) texts.push_back(RowText{entry->col, std::nullopt, entry->text});
    std::stable_sort(texts.begin(), texts.end(), [](const RowText& a, const RowText& b) { return a.col < b.col; });
    std::vector<RowText> last;
    for (size_t i = 0; i < texts.size(); ++i)
        if (i + 1 == texts.size() || texts[i + 1].col != texts[i].col) last.push_back(texts[i]);
    return last;
}

// The rows above the data, in ascending order: the caller's rows above the
// header, the header row, and rows that only hold option cells.
void write_rows_above_data(const SheetRows& s, const SheetRowPlan& plan, OptionCursor& next) {
    const SheetOptions& options = s.in.options;
    std::map<uint64_t, std::vector<const HeaderContent*>> caller_rows;
    for (const HeaderContent& entry : options.header_content)
        if (entry.row < plan.first_header_row) caller_rows[entry.row].push_back(&entry);
    std::vector<uint64_t> numbers = rows_with_option_cells(s.in, plan.first_data_row);
    for (const auto& [number, entries] : caller_rows) numbers.push_back(number);
    if (plan.header_names) numbers.push_back(plan.first_header_row);
    for (const uint64_t number : s.in.layout.option_rows)
        if (number < plan.first_data_row) numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    const std::optional<uint32_t> header_style =
        options.styled_headers ? std::optional<uint32_t>(kXfBoldHeader) : std::nullopt;
    std::vector<RowText> header;
    if (plan.header_names)
        for (size_t k = 0; k < s.refs.size(); ++k) header.push_back(RowText{k, header_style, (*plan.header_names)[k]});
    for (const uint64_t number : numbers) {
        RowRef row(number);
        open_row(s.out, options, number, row.digits());
        std::vector<RowText> texts;
        if (plan.header_names && number == plan.first_header_row) {
            texts = header;
        } else if (auto it = caller_rows.find(number); it != caller_rows.end()) {
            texts = caller_texts(it->second);
        }
        write_text_row_cells(s, row, number, texts, next);
        s.out.lit("</row>");
    }
}

void write_table_header_row(const SheetRows& s, uint64_t number, const std::vector<const NameRow*>& tables,
                            OptionCursor& next) {
    RowRef row(number);
    open_row(s.out, s.in.options, number, row.digits());
    for (const NameRow* names : tables)
        for (uint64_t k = names->first_col; k <= names->last_col(); ++k)
            write_string_cell(s.out, row.cell(s.refs[k]), find_cell_style(s.in.cell_styles, number, k),
                              names->names[k - names->first_col]);
    write_cells_beside(s, row, number, next);
    s.out.lit("</row>");
}

// The layout was worked out for this sheet's data and columns: its rows of
// names stand within the columns, and its data rows hold every Arrow row.
Status check_layout(const WorksheetInput& in) {
    const SheetLayout& layout = in.layout;
    const uint64_t columns = in.data.fields.size();
    if (layout.header_row != std::max<uint64_t>(in.options.data_start_row, 1) ||
        layout.header_written != in.options.write_header_row ||
        layout.end_data_row - layout.first_data_row != in.data.total_rows() + layout.inserted_rows.size() ||
        layout.table_ranges.size() != in.options.tables.size())
        return WriteError::validation("The sheet's layout was not made for its data and options");
    for (const NameRow& names : layout.name_rows)
        if (names.names.empty() || names.last_col() >= columns)
            return WriteError::validation("A row of column names at row " + std::to_string(names.row) +
                                          " spans columns past the last one " + std::to_string(columns - 1));
    if (layout.header_written && (layout.name_rows.empty() || layout.name_rows.front().row != layout.header_row ||
                                  layout.name_rows.front().names.size() != columns))
        return WriteError::validation("The sheet's layout has no names for its header row");
    return {};
}

// The rows of names inserted for tables, by row.
TableHeaders table_headers(const SheetLayout& layout) {
    TableHeaders headers;
    for (const NameRow& names : layout.name_rows)
        if (!(layout.header_written && names.row == layout.header_row)) headers[names.row].push_back(&names);
    return headers;
}


// Column names become the header cells: of the sheet's header row, and of
// the header rows inserted for tables over their columns.
Status check_column_names(const SheetLayout& layout) {
    for (const NameRow& names : layout.name_rows)
        for (size_t i = 0; i < names.names.size(); ++i)
            if (!fits_in_cell(names.names[i]))
                return WriteError::validation(text_too_long("The name of column " + column_letters(names.first_col + i),
                                                            cell_text_length(names.names[i])));
    return {};
}

Status check_caller_rows(const WorksheetInput& in, uint64_t first_header_row) {
    for (const HeaderContent& entry : in.options.header_content) {
        if (entry.row >= first_header_row) continue;  // never written
        if (entry.row == 0)
            return WriteError::validation("header_content row 0: rows are numbered from 1");
        if (entry.col >= in.data.fields.size())
            return WriteError::validation("header_content column " + std::to_string(entry.col) +
                                          " is past the last column " +
                                          std::to_string(in.data.fields.size() - 1));
        if (!fits_in_cell(entry.text))
            return WriteError::validation(text_too_long("header_content for cell " + cell_ref(entry.row, entry.col),
                                                        cell_text_length(entry.text)));
    }
    return {};
}

// The texts hyperlink and formula cells show: a link's display text (or its
// address when it has none) and a formula's cached value, written as text
// when it is not a number.
Status check_option_cell_texts(const WorksheetInput& in) {
    const auto& links = in.options.hyperlinks;
    for (size_t i = 0; i < links.size(); ++i) {
        // The display text, else the address.
        const std::string_view shown = links.second_at(i).value_or(links.text_at(i));
        if (!fits_in_cell(shown))
            return WriteError::validation(
                text_too_long("The hyperlink of cell " + cell_ref(links.row_at(i), links.col_at(i)),
                              cell_text_length(shown)));
    }
    const auto& formulas = in.options.formulas;
    for (size_t i = 0; i < formulas.size(); ++i) {
        const std::optional<std::string_view> cached = formulas.second_at(i);
        if (cached && !fits_in_cell(*cached))
            return WriteError::validation(text_too_long("The cached value of the formula of cell " +
                                                            cell_ref(formulas.row_at(i), formulas.col_at(i)),
                                                        cell_text_length(*cached)));
    }
    return {};
}

// The positions of a formula or hyperlink list in sheet order, or nothing
// when the list is in that order already (the common case of one entry per
// row, given row by row). The sort is stable, so that of two entries for one
// cell the later in the list stays later.
template <class View>
std::vector<size_t> sheet_order(const CellTextList<View>& list) {
    auto key = [&](size_t i) { return CellKey{list.row_at(i), list.col_at(i)}; };
    bool sorted = true;
    for (size_t i = 1; i < list.size() && sorted; ++i) sorted = !before(key(i), key(i - 1));
    if (sorted) return {};
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before(key(a), key(b)); });
    return order;
}

OptionSources option_sources(const WorksheetInput& in) {
    OptionSources sources;
    sources.formula_order = sheet_order(in.options.formulas);
    sources.hyperlink_order = sheet_order(in.options.hyperlinks);
    sources.styles.assign(in.cell_styles.begin(), in.cell_styles.end());
    std::sort(sources.styles.begin(), sources.styles.end(),
              [](const auto& a, const auto& b) { return before(a.first, b.first); });
    return sources;
}

// The bottom-right corner of every cell the sheet holds: the caller's rows
// above the header, the header row, the data rows with the tables' header
// rows between them, and the option cells wherever they stand.
std::optional<CellKey> last_cell(const WorksheetInput& in, const SheetRowPlan& plan) {
    const uint64_t columns = in.data.fields.size();
    std::optional<CellKey> corner;
    auto take = [&](uint64_t row, uint64_t col) {
        if (!corner) corner = CellKey{row, col};
        corner->row = std::max(corner->row, row);
        corner->col = std::max(corner->col, col);
    };
    for (const HeaderContent& entry : in.options.header_content)
        if (entry.row < plan.first_header_row) take(entry.row, entry.col);
    if (plan.header_names) take(plan.first_header_row, columns - 1);
    if (plan.end_data_row > plan.first_data_row) take(plan.end_data_row - 1, columns - 1);
    for_each_option_cell(in, take);
    return corner;
}

// The cell of a data row that carries an option: a formula, else the value
// with the cell's own style. A link shows its display text, or else the
// cell's own value, or its address where the cell has no value to show.
const char* write_option_data_cell(ByteBuffer& out, std::string_view ref, const OptionCell& cell,
                                   const ColumnPlan& plan, const ArrowColumn& column, int64_t i) {
    const std::optional<uint32_t> style = cell.style ? cell.style : plan.column_style;
    if (cell.formula) {
        write_formula_cell(out, ref, style, *cell.formula);
        return nullptr;
    }
    if (cell.hyperlink && (cell.hyperlink->display_text || shows_nothing(plan, column, i))) {
        write_hyperlink_cell(out, ref, *cell.hyperlink);
        return nullptr;
    }
    if (cell.hyperlink) return write_cell_with_style(out, ref, linked_value_style(plan, cell.style), plan, column, i);
    return write_cell_with_style(out, ref, cell.style, plan, column, i);
}

// A data row some of whose cells carry options, `next` pointing at the
// first of them: the other cells take the plain path, and the option cells
// beside the data follow in column order. On failure `k` is the column.
const char* write_option_row(const SheetRows& s, const std::vector<ColumnPlan>& plans,
                             const RecordBatch& batch, int64_t i, uint64_t number, const TextPiece& row,
                             OptionCursor& next, size_t& k) {
    RowRef ref(number);
    for (k = 0; k < plans.size(); ++k) {
        const char* error = nullptr;
        if (next.in_row(number) && next->col == k) {
            error = write_option_data_cell(s.out, ref.cell(s.refs[k]), *next, plans[k], batch.columns[k], i);
            ++next;
        } else {
            error = write_plain_cell(s.out, plans[k], batch.columns[k], i, row);
        }
        if (error) return error;
    }
    write_cells_beside(s, ref, number, next);
    return nullptr;
}

Status write_data_rows(SheetText& text, const SheetRows& s, const SheetRowPlan& plan,
                       OptionCursor& next) {
    ByteBuffer& out = text.out;
    const std::vector<ColumnPlan> plans = column_plans(s.in, s.refs);
    const TableHeaders& headers = plan.table_headers;
    const bool plain_row_tags = s.in.options.row_heights.empty() && s.in.options.hidden_rows.empty();
    uint64_t number = plan.first_data_row;
    for (size_t b = 0; b < s.in.data.batches.size(); ++b) {
        const RecordBatch& batch = s.in.data.batches[b];
        if (Status st = check_batch(batch, s.in.data.fields, b); !st) return st;
        for (int64_t i = 0; i < batch.num_rows; ++i) {
            if (!headers.empty()) {
                for (auto it = headers.find(number); it != headers.end(); it = headers.find(number))
                    write_table_header_row(s, number++, it->second, next);
            }
            const TextPiece row = row_number_piece(number);
            if (plain_row_tags) {
                char* start = out.grow_for(2 * TextPiece::kBlock);
                char* p = put_piece(put_lit(start, "<row r=\""), row);
                p = put_lit(p, "\">");
                out.commit(static_cast<size_t>(p - start));
            } else {
                open_row(out, s.in.options, number, {row.text, row.size});
            }
            next.skip_rows_before(number);
            size_t k = 0;
            const char* error = next.in_row(number) ? write_option_row(s, plans, batch, i, number, row, next, k)
                                                    : write_plain_cells(out, plans, batch, i, row, k);
            if (error) return cell_error(s.in, batch, k, i, number, error);
            out.lit("</row>");
            ++number;
            if (Status st = text.boundary(); !st) return st;
        }
    }
    return {};
}

// The rows below the data, each with its option cells in column order, and
// the rows there that only carry a height or hiding.
Status write_rows_below_data(SheetText& text, const SheetRows& s, uint64_t end_data_row,
                             OptionCursor& next) {
    const std::vector<uint64_t>& option_rows = s.in.layout.option_rows;
    auto bare = std::lower_bound(option_rows.begin(), option_rows.end(), end_data_row);
    next.skip_rows_before(end_data_row);
    while (!next.done() || bare != option_rows.end()) {
        uint64_t number = next.done() ? *bare : next->row;
        if (bare != option_rows.end() && *bare <= number) number = *bare++;
        RowRef ref(number);
        open_row(s.out, s.in.options, number, ref.digits());
        for (; next.in_row(number); ++next) write_option_cell(s.out, ref.cell(column_ref(next->col)), *next);
        s.out.lit("</row>");
        if (Status st = text.boundary(); !st) return st;
    }
    return {};
}

}  // namespace

std::vector<ColumnRef> column_refs(const std::vector<ArrowField>& fields) {
    std::vector<ColumnRef> refs(fields.size());
    for (size_t k = 0; k < refs.size(); ++k)
        refs[k].size = static_cast<uint8_t>(column_letters(k, refs[k].letters));
    return refs;
}

Status check_first_batch(const ArrowTable& data) {
    if (data.batches.empty() || data.fields.empty()) return {};
    return check_batch(data.batches.front(), data.fields, 0);
}

Result<size_t> estimate_worksheet_size(const ArrowTable& data) {
    if (data.batches.empty() || data.fields.empty()) return size_t{256};
    const RecordBatch& first = data.batches.front();
    if (Status s = check_batch(first, data.fields, 0); !s) return s.error();
    const double rows = static_cast<double>(data.total_rows());
    double size = 1570.0;
    for (size_t k = 0; k < data.fields.size(); ++k) {
        size += static_cast<double>(data.fields[k].name.size() + 50);
        size += rows * static_cast<double>(cell_estimate(first.columns[k], first.num_rows));
    }
    size += 20.0 * rows;
    return static_cast<size_t>(size * 1.3);
}

Result<SheetRowPlan> plan_sheet_rows(const WorksheetInput& in) {
    SheetRowPlan plan;
    const SheetLayout& layout = in.layout;
    if (Status st = check_layout(in); !st) return st.error();
    plan.first_header_row = layout.header_row;
    if (Status st = check_caller_rows(in, plan.first_header_row); !st) return st.error();
    if (layout.header_written) plan.header_names = &layout.name_rows.front().names;
    plan.table_headers = table_headers(layout);
    plan.first_data_row = layout.first_data_row;
    plan.end_data_row = layout.end_data_row;
    if (Status st = check_column_names(layout); !st) return st.error();
    if (Status st = check_option_cell_texts(in); !st) return st.error();
    plan.option_sources = option_sources(in);
    plan.last_cell = last_cell(in, plan);
    return plan;
}

Status write_sheet_data(SheetText& text, const WorksheetInput& in, const std::vector<ColumnRef>& refs,
                        const SheetRowPlan& plan) {
    const SheetRows s{text.out, in, refs};
    text.out.lit("<sheetData>");
    OptionCursor next(in.options, plan.option_sources);
    write_rows_above_data(s, plan, next);
    if (Status st = write_data_rows(text, s, plan, next); !st) return st;
    if (Status st = write_rows_below_data(text, s, plan.end_data_row, next); !st) return st;
    text.out.lit("</sheetData>");
    return {};
}

}  // namespace corvane
