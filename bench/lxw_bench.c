/* Contender: the benchmark table written with the C library libxlsxwriter in
 * constant-memory mode, one typed call per cell, as a C program would.
 *
 * usage: lxw_bench COLUMN_DIR OUTPUT.xlsx [SHEETS | report]
 * writes the table SHEETS times (default once), one worksheet each.
 * COLUMN_DIR holds the raw column files written by bench/data.py
 * (write_raw_columns). With "report" the rows become the report of
 * bench/contenders.py: number formats on four columns, a bold frozen header,
 * an auto filter (tables are not available in constant-memory mode), three
 * conditional formats, price times quantity as a formula with its value
 * beside every row, a total row of formulas and a link on every 20th row.
 * Prints one JSON object: the seconds of the write (workbook creation to
 * close), the resident memory before it and the peak during it. */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xlsxwriter.h>

/* The monotonic clock does not jump when the wall clock is set, so the difference of two calls is
   a real duration; a single value means nothing by itself. */
static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Returns the whole file with a NUL after its last byte, which lets main hand the row count
   straight to atol. A missing or short file ends the program, so callers need no check; the blocks
   stay allocated until exit. */
static void* read_file(const char* dir, const char* name, const char* ext, size_t* size) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s.%s", dir, name, ext);
    FILE* f = fopen(path, "rb");
    if (!f) {
        perror(path);
        exit(1);
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* data = malloc((size_t)n + 1);
    if (!data || fread(data, 1, (size_t)n, f) != (size_t)n) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(1);
    }
    data[n] = 0;
    fclose(f);
    if (size) *size = (size_t)n;
    return data;
}

/* Resident and peak resident memory in bytes, from /proc/self/status. */
static long status_bytes(const char* key) {
    /* The key must include its colon, since the number is parsed right after it: "VmRSS:" on a
       line holding 2048 kB gives 2048 * 1024 = 2097152. Without the file or the key, kb stays -1
       and the result is -1024. */
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    size_t n = strlen(key);
    while (f && fgets(line, sizeof line, f))
        if (strncmp(line, key, n) == 0) kb = atol(line + n);
    if (f) fclose(f);
    return kb * 1024;
}

/* On Linux, writing 5 here lowers the recorded peak (VmHWM) to the present resident size, so that
   loading the columns does not count towards the peak of the write. If the file cannot be opened,
   the peak covers the whole process. */
static void reset_peak(void) {
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (f) {
        fputs("5", f);
        fclose(f);
    }
}

/* Text i is the bytes from offsets[i] up to offsets[i + 1], so offsets holds one entry more than
   there are rows. valid has one byte per row, zero for a null. */
struct text_column {
    const int32_t* offsets;
    const char* bytes;
    const uint8_t* valid;
};

static struct text_column text_column(const char* dir, const char* name) {
    struct text_column c;
    c.offsets = read_file(dir, name, "off", NULL);
    c.bytes = read_file(dir, name, "txt", NULL);
    c.valid = read_file(dir, name, "valid", NULL);
    return c;
}

/* One cell's text as a NUL-terminated string, in a reused buffer. */
static const char* text_at(const struct text_column* c, long i, char* buf, size_t room) {
    size_t n = (size_t)(c->offsets[i + 1] - c->offsets[i]);
    /* A text that does not fit is cut to room - 1 bytes, 1023 with main's buffer. The result lives
       only until the next call with the same buffer. */
    if (n >= room) n = room - 1;
    memcpy(buf, c->bytes + c->offsets[i], n);
    buf[n] = 0;
    return buf;
}

/* TOTAL_COLUMN is the zero-based column K, just right of the ten data columns 0 to 9. */
enum { LINK_EVERY = 20, TOTAL_COLUMN = 10 };

/* The report's sheet-level settings, written before the rows. */
static void report_layout(lxw_workbook* workbook, lxw_worksheet* sheet, long rows) {
    worksheet_freeze_panes(sheet, 1, 0);
    /* Rows are zero-based with the header at 0, so the data fills rows 1 to `rows`. The total row
       at rows + 1 stays outside the filter and the conditional formats below. */
    worksheet_autofilter(sheet, 0, 0, (lxw_row_t)rows, 9);
    lxw_format* red = workbook_add_format(workbook);
    format_set_bold(red);
    format_set_font_color(red, 0xFF0000);
    lxw_conditional_format negative = {.type = LXW_CONDITIONAL_TYPE_CELL,
                                       .criteria = LXW_CONDITIONAL_CRITERIA_LESS_THAN,
                                       .value = 0,
                                       .format = red};
    /* The three ranges are amount (column 3, negatives in bold red), quantity (8, data bars) and
       price (4, two-colour scale). */
    worksheet_conditional_format_range(sheet, 1, 3, (lxw_row_t)rows, 3, &negative);
    lxw_conditional_format bar = {.type = LXW_CONDITIONAL_DATA_BAR, .bar_color = 0x638EC6};
    worksheet_conditional_format_range(sheet, 1, 8, (lxw_row_t)rows, 8, &bar);
    lxw_conditional_format scale = {.type = LXW_CONDITIONAL_2_COLOR_SCALE,
                                    .min_color = 0xF8696B,
                                    .max_color = 0x63BE7B};
    worksheet_conditional_format_range(sheet, 1, 4, (lxw_row_t)rows, 4, &scale);
}

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s COLUMN_DIR OUTPUT.xlsx [SHEETS | report]\n", argv[0]);
        return 2;
    }
    const int report = argc == 4 && strcmp(argv[3], "report") == 0;
    /* A third argument that is neither "report" nor a number becomes 0 in atoi, and the check
       below turns it away. */
    const int sheets = argc == 4 && !report ? atoi(argv[3]) : 1;
    if (sheets < 1) {
        fprintf(stderr, "SHEETS must be a positive count\n");
        return 2;
    }
    const char* dir = argv[1];
    char* rows_text = read_file(dir, "rows", "txt", NULL);
    /* This count bounds every loop over the columns, so each column file must hold at least this
       many values. */
    const long rows = atol(rows_text);
    const int64_t* id = read_file(dir, "id", "bin", NULL);
    struct text_column name = text_column(dir, "name");
    struct text_column city = text_column(dir, "city");
    const double* amount = read_file(dir, "amount", "bin", NULL);
    const double* price = read_file(dir, "price", "bin", NULL);
    const uint8_t* flag = read_file(dir, "flag", "bin", NULL);
    const int32_t* day = read_file(dir, "day", "bin", NULL);
    const int64_t* ts = read_file(dir, "ts", "bin", NULL);
    const int32_t* qty = read_file(dir, "qty", "bin", NULL);
    struct text_column note = text_column(dir, "note");
    static const char* header[] = {"id",   "name", "city", "amount", "price",
                                   "flag", "day",  "ts",   "qty",    "note"};

    /* The columns are in memory by now, so they are part of the base. The peak is reset before the
       base is read, and the clock starts last, to leave this bookkeeping out of the time. */
    reset_peak();
    const long base = status_bytes("VmRSS:");
    const double t0 = now();
    /* In constant-memory mode a row is flushed once a later one is begun, so cells must be written
       in row order: header, data, then totals. */
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL, .use_zip64 = LXW_FALSE};
    lxw_workbook* workbook = workbook_new_opt(argv[2], &options);
    lxw_format* date_format = workbook_add_format(workbook);
    format_set_num_format(date_format, "yyyy-mm-dd");
    lxw_format* time_format = workbook_add_format(workbook);
    format_set_num_format(time_format, "yyyy-mm-dd hh:mm:ss");
    /* These stay NULL outside report mode, and NULL means no format, so the cell writes below need
       no second branch. */
    lxw_format* money = NULL;
    lxw_format* two_places = NULL;
    lxw_format* bold = NULL;
    if (report) {
        money = workbook_add_format(workbook);
        format_set_num_format(money, "#,##0.00");
        two_places = workbook_add_format(workbook);
        format_set_num_format(two_places, "0.00");
        bold = workbook_add_format(workbook);
        format_set_bold(bold);
    }
    char buf[1024];
    char formula[64];
    /* The fixed part of the link is 30 characters and a 64-bit id takes at most 20, so 64 bytes
       are enough. */
    char url[64];
    for (int n = 0; n < sheets; ++n) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, NULL);
        if (report) report_layout(workbook, sheet, rows);
        for (lxw_col_t c = 0; c < 10; ++c) worksheet_write_string(sheet, 0, c, header[c], bold);
        /* Indexed by column number, so only slots 3, 4, 8 and 10 are used; the array starts from
           zero again for each sheet. */
        double sums[TOTAL_COLUMN + 1] = {0};
        for (long i = 0; i < rows; ++i) {
            const lxw_row_t r = (lxw_row_t)(i + 1);
            worksheet_write_number(sheet, r, 0, (double)id[i], NULL);
            if (report && i % LINK_EVERY == 0) {
                snprintf(url, sizeof url, "https://example.com/customers/%lld", (long long)id[i]);
                worksheet_write_url_opt(sheet, r, 1, url, NULL, text_at(&name, i, buf, sizeof buf), NULL);
            } else {
                worksheet_write_string(sheet, r, 1, text_at(&name, i, buf, sizeof buf), NULL);
            }
            worksheet_write_string(sheet, r, 2, text_at(&city, i, buf, sizeof buf), NULL);
            worksheet_write_number(sheet, r, 3, amount[i], money);
            worksheet_write_number(sheet, r, 4, price[i], two_places);
            worksheet_write_boolean(sheet, r, 5, flag[i], NULL);
            /* Widened before multiplying: from day 24856 on, the seconds no longer fit in 32 bits. */
            worksheet_write_unixtime(sheet, r, 6, (int64_t)day[i] * 86400, date_format);
            int64_t seconds = ts[i] / 1000000;
            /* Division truncates towards zero, but a time before 1970 must round down: -1500000
               microseconds gives -1 with remainder -500000, hence second -2, while -2000000 stays
               at -2. */
            if (ts[i] % 1000000 < 0) seconds -= 1;
            worksheet_write_unixtime(sheet, r, 7, seconds, time_format);
            worksheet_write_number(sheet, r, 8, (double)qty[i], NULL);
            /* A null note leaves its cell unwritten. */
            if (note.valid[i]) worksheet_write_string(sheet, r, 9, text_at(&note, i, buf, sizeof buf), NULL);
            if (report) {
                const double total = price[i] * (double)qty[i];
                /* Formulas count rows from 1 and the header takes the first, so data row i is row
                   i + 2: the first formula is "=E2*I2", price times quantity. The value is stored
                   with it, so a reader can show it without calculating. */
                snprintf(formula, sizeof formula, "=E%ld*I%ld", i + 2, i + 2);
                worksheet_write_formula_num(sheet, r, TOTAL_COLUMN, formula, NULL, total);
                sums[3] += amount[i];
                sums[4] += price[i];
                sums[8] += (double)qty[i];
                sums[TOTAL_COLUMN] += total;
            }
        }
        if (report) {
            static const lxw_col_t summed[] = {3, 4, 8, TOTAL_COLUMN};
            for (int k = 0; k < 4; ++k) {
                const lxw_col_t c = summed[k];
                const char letter = (char)('A' + c);
                snprintf(formula, sizeof formula, "=SUM(%c2:%c%ld)", letter, letter, rows + 1);
                lxw_format* format = c == 3 ? money : c == 4 ? two_places : NULL;
                worksheet_write_formula_num(sheet, (lxw_row_t)(rows + 1), c, formula, format, sums[c]);
            }
        }
    }
    /* Closing assembles and packs the file, so it belongs inside the measured time, and the peak
       is read only after it. */
    const lxw_error closed = workbook_close(workbook);
    const double seconds = now() - t0;
    if (closed != LXW_NO_ERROR) {
        fprintf(stderr, "workbook_close: %s\n", lxw_strerror(closed));
        return 1;
    }
    printf("{\"seconds\": %.6f, \"rss_base\": %ld, \"rss_peak\": %ld}\n", seconds, base,
           status_bytes("VmHWM:"));
    return 0;
}
