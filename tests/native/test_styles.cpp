/*
 * Checks how cell styles become entries of a style sheet: specs are registered, the indices that
 * come back are compared, and the written XML is held against literal text. Most tests follow one
 * path, in which a helper builds a spec, register_style returns an index or an error message, and
 * write_styles_xml renders the registry for list_body or list_start to cut out a list. Indices
 * depend on what the same registry was given before, so the calls within a test cannot be
 * reordered. A new registry already holds the fixed entries spelled out below, so new cell formats
 * start at 11 and new format codes at 178. Differential formats have a list of their own, counted
 * from 0.
 */
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check.h"
#include "xml/number_format.h"
#include "xml/style_registry.h"
#include "xml/unicode_props.h"

using namespace corvane;

namespace {

const std::string kFixedHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">\n";

// Fourteen codes with ids 164 to 177, declared in every style sheet whether used or not. The
// backslashes in the last line keep its question marks and slash from forming a trigraph; the text
// itself has plain question marks.
const std::string kFixedNumFmts =
    "  <numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/>\n"
    "  <numFmt numFmtId=\"165\" formatCode=\"0\"/>\n"
    "  <numFmt numFmtId=\"166\" formatCode=\"0.00\"/>\n"
    "  <numFmt numFmtId=\"167\" formatCode=\"0.0000\"/>\n"
    "  <numFmt numFmtId=\"168\" formatCode=\"$#,##0.00\"/>\n"
    "  <numFmt numFmtId=\"169\" formatCode=\"$#,##0\"/>\n"
    "  <numFmt numFmtId=\"170\" formatCode=\"hh:mm:ss\"/>\n"
    "  <numFmt numFmtId=\"171\" formatCode=\"_(* #,##0.00_);_(* (#,##0.00);_(* &quot;-&quot;??_);_(@_)\"/>\n"
    "  <numFmt numFmtId=\"172\" formatCode=\"_(* #,##0_);_(* (#,##0);_(* &quot;-&quot;_);_(@_)\"/>\n"
    "  <numFmt numFmtId=\"173\" formatCode=\"#,##0\"/>\n"
    "  <numFmt numFmtId=\"174\" formatCode=\"0%\"/>\n"
    "  <numFmt numFmtId=\"175\" formatCode=\"0.00E+00\"/>\n"
    "  <numFmt numFmtId=\"176\" formatCode=\"# ?/?\"/>\n"
    "  <numFmt numFmtId=\"177\" formatCode=\"# ?\?/?\?\"/>\n";

// An entry's position is its id: 0 is the default font, 1 the bold one, 2 the blue underlined one.
// New fonts follow from 3.
const std::string kFixedFonts =
    "  <font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>\n"
    "  <font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>\n"
    "  <font><u/><sz val=\"11\"/><color rgb=\"FF0000FF\"/><name val=\"Calibri\"/><family val=\"2\"/></font>\n";

// Spreadsheet programs expect the none and gray125 patterns in places 0 and 1, so the first fill
// with a colour is number 2.
const std::string kFixedFills =
    "  <fill><patternFill patternType=\"none\"/></fill>\n"
    "  <fill><patternFill patternType=\"gray125\"/></fill>\n"
    "  <fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFD9D9D9\"/></patternFill></fill>\n";

const std::string kFixedBorder = "  <border><left/><right/><top/><bottom/><diagonal/></border>\n";

// Eleven cell formats, 0 to 10, whose positions are the indices that register_style returns for
// matching styles. Ids 9, 10 and 14 are built into the file format and therefore missing from the
// declared codes above.
const std::string kFixedXfs =
    "  <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>\n"
    "  <xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>\n"
    "  <xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" applyFont=\"1\"/>\n"
    "  <xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"0\" applyFont=\"1\" applyFill=\"1\"/>\n"
    "  <xf numFmtId=\"168\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>\n"
    "  <xf numFmtId=\"9\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>\n"
    "  <xf numFmtId=\"10\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>\n"
    "  <xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>\n"
    "  <xf numFmtId=\"166\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>\n"
    "  <xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\" applyFont=\"1\"/>\n"
    "  <xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>\n";

const std::string kFixedMiddle =
    "<cellStyleXfs count=\"1\">\n"
    "  <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>\n"
    "</cellStyleXfs>\n";

const std::string kFixedCellStyles =
    "<cellStyles count=\"1\">\n"
    "  <cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>\n"
    "</cellStyles>\n";

// The view points into a buffer that ends with this statement, so the text is copied out of it
// first.
std::string styles_text(const StyleRegistry& r) { return std::string(write_styles_xml(r).view()); }

// Text between the start tag of a list (through its line feed) and its end tag.
std::string tag(std::string_view open, std::string_view name, std::string_view close) {
    std::string t(open);
    t += name;
    t += close;
    return t;
}

std::string list_body(const std::string& xml, std::string_view name) {
    // The count attribute is part of the search, so only a list's start tag can match.
    size_t a = xml.find(tag("<", name, " count=\""));
    // A missing list yields text that no expected body equals, so the comparison fails and shows
    // the list's name.
    if (a == std::string::npos) return tag("<missing ", name, ">");
    a = xml.find('\n', a) + 1;
    size_t b = xml.find(tag("</", name, ">"), a);
    return xml.substr(a, b - a);
}

// Gives the start tag alone, without its line feed, for checking a count.
std::string list_start(const std::string& xml, std::string_view name) {
    size_t a = xml.find(tag("<", name, " count=\""));
    if (a == std::string::npos) return "<missing>";
    return xml.substr(a, xml.find('\n', a) - a);
}

uint32_t index_of(const StyleIndexOrError& r) {
    if (auto* i = std::get_if<uint32_t>(&r)) return *i;
    // An error becomes the largest index, which no test expects, so the comparison fails without
    // an exception.
    return 0xFFFFFFFF;
}

std::string message_of(const StyleIndexOrError& r) {
    if (auto* m = std::get_if<std::string>(&r)) return *m;
    return "<no error>";
}

CellStyleSpec with_format(NumberFormat f) {
    CellStyleSpec s;
    s.number_format = std::move(f);
    return s;
}

CellStyleSpec with_custom(std::string code) { return with_format(CustomFormat{std::move(code)}); }

// The beginning shared by the messages for refused codes. Tests look for it at position 0, since
// the rest depends on the code.
std::string invalid_start(std::string_view code) { return "Invalid format code: '" + std::string(code) + "'. "; }

}  // namespace

TEST_CASE("styles: fixed style sheet, byte for byte") {
    // Even an untouched registry writes every list, including a differential list with count 0,
    // and the document ends without a line feed.
    const std::string expected =
        kFixedHead +
        "<numFmts count=\"14\">\n" + kFixedNumFmts + "</numFmts>\n" +
        "<fonts count=\"3\">\n" + kFixedFonts + "</fonts>\n" +
        "<fills count=\"3\">\n" + kFixedFills + "</fills>\n" +
        "<borders count=\"1\">\n" + kFixedBorder + "</borders>\n" +
        kFixedMiddle +
        "<cellXfs count=\"11\">\n" + kFixedXfs + "</cellXfs>\n" +
        kFixedCellStyles +
        "<dxfs count=\"0\">\n</dxfs>\n"
        "</styleSheet>";
    StyleRegistry r;
    CHECK_EQ(styles_text(r), expected);
}

TEST_CASE("styles: named formats carried by fixed cell formats add nothing") {
    struct Case {
        NamedFormat format;
        uint32_t xf;
    };
    const Case cases[] = {
        {NamedFormat::General, 0},          {NamedFormat::DateTime, 1},
        {NamedFormat::Currency, 4},         {NamedFormat::Percentage, 5},
        {NamedFormat::PercentageDecimal, 6}, {NamedFormat::Integer, 7},
        {NamedFormat::Decimal2, 8},         {NamedFormat::Date, 10},
    };
    StyleRegistry r;
    // Each of these formats has a fixed cell format with the default font, fill and border, so
    // registering it finds that entry. Currency, for example, has id 168, which is cell format 4.
    for (const auto& c : cases) CHECK_EQ(index_of(register_style(r, with_format(c.format))), c.xf);
    // A spec that sets nothing is the default cell format.
    CHECK_EQ(index_of(register_style(r, CellStyleSpec{})), 0u);
    CHECK_EQ(r.cell_xfs.size(), 11u);
    CHECK_EQ(r.fonts.size(), 3u);
    // The fixed codes are written without being in this vector, which holds only codes added by
    // registration.
    CHECK_EQ(r.custom_num_fmts.size(), 0u);
}

TEST_CASE("styles: new named format appends one cell format, reused afterwards") {
    StyleRegistry r;
    // Time has the declared id 170, but no fixed cell format uses it. The first use therefore
    // takes place 11 and the second finds it again.
    CHECK_EQ(index_of(register_style(r, with_format(NamedFormat::Time))), 11u);
    CHECK_EQ(index_of(register_style(r, with_format(NamedFormat::Time))), 11u);
    CHECK_EQ(index_of(register_style(r, with_format(NamedFormat::Scientific))), 12u);
    CHECK_EQ(r.cell_xfs.size(), 13u);
    const std::string xml = styles_text(r);
    CHECK_EQ(list_start(xml, "cellXfs"), std::string("<cellXfs count=\"13\">"));
    CHECK(xml.find("  <xf numFmtId=\"170\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>\n"
                   "  <xf numFmtId=\"175\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>\n"
                   "</cellXfs>\n") != std::string::npos);
}

TEST_CASE("styles: same full style twice is one entry everywhere") {
    CellStyleSpec s;
    // Size 12, red and Arial, with no family given. The expected text below has no family element
    // either, whereas the default font carries one.
    s.font = FontSpec{true, true, false, 12.0, std::string("FFFF0000"), std::string("Arial"), std::nullopt};
    s.fill = FillSpec{PatternType::Solid, std::string("FFFFFF00"), std::nullopt};
    s.border = BorderSpec{BorderSide{BorderStyle::Thick, std::nullopt}, std::nullopt, std::nullopt,
                          BorderSide{BorderStyle::Dashed, std::string("FF00FF00")}};
    s.alignment = AlignmentSpec{HorizontalAlign::Center, VerticalAlign::Top, true, -45};
    s.number_format = CustomFormat{"0.000"};

    StyleRegistry r;
    const uint32_t first = index_of(register_style(r, s));
    // One new entry in each list: font 3 after 0 to 2, fill 3, border 1, code 178 and cell format
    // 11.
    CHECK_EQ(first, 11u);
    // The second registration must find all of these parts again; the counts below would show a
    // duplicate in any list.
    CHECK_EQ(index_of(register_style(r, s)), first);
    CHECK_EQ(r.fonts.size(), 4u);
    CHECK_EQ(r.fills.size(), 4u);
    CHECK_EQ(r.borders.size(), 2u);
    CHECK_EQ(r.cell_xfs.size(), 12u);
    CHECK_EQ(r.custom_num_fmts.size(), 1u);

    // Size 12 and 12.0 are the same number, so the same font.
    s.font->size = 12;
    CHECK_EQ(index_of(register_style(r, s)), first);
    // Differing only in alignment is a different cell format over the same parts.
    s.alignment->text_rotation = 45;
    // Only the cell format is new, as number 12. It points at the same font, fill, border and code
    // as number 11.
    CHECK_EQ(index_of(register_style(r, s)), 12u);
    CHECK_EQ(r.fonts.size(), 4u);

    const std::string xml = styles_text(r);
    CHECK_EQ(list_body(xml, "fonts"),
             kFixedFonts + "  <font><b/><i/><sz val=\"12\"/><color rgb=\"FFFF0000\"/><name val=\"Arial\"/></font>\n");
    CHECK_EQ(list_body(xml, "fills"),
             kFixedFills + "  <fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill>\n");
    // A side with a style but no colour is written as an empty pair of tags, an absent side as a
    // single closed tag.
    CHECK_EQ(list_body(xml, "borders"),
             kFixedBorder +
                 "  <border><left style=\"thick\"></left><right/><top/>"
                 "<bottom style=\"dashed\"><color rgb=\"FF00FF00\"/></bottom><diagonal/></border>\n");
    // The rotation appears as it was given, so -45 and 45 keep their signs and differ in nothing
    // else.
    CHECK_EQ(list_body(xml, "cellXfs"),
             kFixedXfs +
                 "  <xf numFmtId=\"178\" fontId=\"3\" fillId=\"3\" borderId=\"1\" applyFont=\"1\" applyFill=\"1\""
                 " applyNumberFormat=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"top\""
                 " wrapText=\"1\" textRotation=\"-45\"/></xf>\n"
                 "  <xf numFmtId=\"178\" fontId=\"3\" fillId=\"3\" borderId=\"1\" applyFont=\"1\" applyFill=\"1\""
                 " applyNumberFormat=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"top\""
                 " wrapText=\"1\" textRotation=\"45\"/></xf>\n");
}

TEST_CASE("styles: fonts, fills and borders that look like fixed ones") {
    StyleRegistry r;
    // Bold alone takes the default's size, name and family: fixed font 1,
    // and so fixed cell format 2, as does the same font spelled out.
    CellStyleSpec bold;
    bold.font = FontSpec{};
    bold.font->bold = true;
    // No fill is set, so the match is cell format 2, bold on no fill, and not 3, which is bold on
    // grey.
    CHECK_EQ(index_of(register_style(r, bold)), 2u);
    CellStyleSpec fixed_bold;
    // The family is left out here and still the fixed bold font is found, although that one is
    // written with family 2.
    fixed_bold.font = FontSpec{true, false, false, 11.0, std::nullopt, std::string("Calibri"), std::nullopt};
    CHECK_EQ(index_of(register_style(r, fixed_bold)), 2u);
    // Italic alone is a new font, the default's but slanted.
    CellStyleSpec italic;
    italic.font = FontSpec{};
    italic.font->italic = true;
    CHECK_EQ(index_of(register_style(r, italic)), 11u);
    // Colours of a pattern-none fill make a new fill but are not written.
    CellStyleSpec none_fill;
    // The colours count when fills are compared, so this is fill 3 and not fixed fill 0, although
    // both are written alike.
    none_fill.fill = FillSpec{PatternType::None, std::string("FFFF0000"), std::string("FF00FF00")};
    CHECK_EQ(index_of(register_style(r, none_fill)), 12u);
    // A fractional size, and a gray125 fill that keeps its colours to itself.
    CellStyleSpec sized;
    // The name holds an ampersand and quotes to show that it is escaped in the attribute. The font
    // is number 4 and its fill number 4, both used by cell format 13.
    sized.font = FontSpec{false, false, true, 10.5, std::nullopt, std::string("A&B \"x\""), std::nullopt};
    sized.fill = FillSpec{PatternType::Gray125, std::string("FF112233"), std::nullopt};
    CHECK_EQ(index_of(register_style(r, sized)), 13u);
    // A border with all sides absent is fixed border 0.
    CellStyleSpec empty_border;
    // A border that is present but has no sides equals the fixed one, so neither a border nor a
    // cell format is added.
    empty_border.border = BorderSpec{};
    CHECK_EQ(index_of(register_style(r, empty_border)), 0u);
    CHECK_EQ(r.borders.size(), 1u);

    const std::string xml = styles_text(r);
    CHECK_EQ(list_body(xml, "fonts"),
             kFixedFonts + "  <font><i/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>\n"
                           "  <font><u/><sz val=\"10.5\"/><name val=\"A&amp;B &quot;x&quot;\"/></font>\n");
    // Both new fills repeat the text of fixed ones. They remain separate entries because the cell
    // formats refer to them by position.
    CHECK_EQ(list_body(xml, "fills"), kFixedFills +
                                          "  <fill><patternFill patternType=\"none\"/></fill>\n"
                                          "  <fill><patternFill patternType=\"gray125\"/></fill>\n");
    CHECK_EQ(list_body(xml, "cellXfs"),
             kFixedXfs + "  <xf numFmtId=\"0\" fontId=\"3\" fillId=\"0\" borderId=\"0\" applyFont=\"1\"/>\n"
                         "  <xf numFmtId=\"0\" fontId=\"0\" fillId=\"3\" borderId=\"0\" applyFill=\"1\"/>\n"
                         "  <xf numFmtId=\"0\" fontId=\"4\" fillId=\"4\" borderId=\"0\" applyFont=\"1\" applyFill=\"1\"/>\n");
}

TEST_CASE("styles: border gets its own index; every side style is named") {
    StyleRegistry r;
    CellStyleSpec s;
    // The sides are given in the order left, right, top, bottom. Each has its own style, so a
    // swapped pair would show in the text.
    s.border = BorderSpec{BorderSide{BorderStyle::Thin, std::nullopt}, BorderSide{BorderStyle::Medium, std::nullopt},
                          BorderSide{BorderStyle::Double, std::nullopt}, BorderSide{BorderStyle::Dotted, std::nullopt}};
    CHECK_EQ(index_of(register_style(r, s)), 11u);
    // The new cell format is the last one and points at border 1, the first after the fixed
    // border.
    CHECK_EQ(r.cell_xfs.back().border_id, 1u);
    const std::string xml = styles_text(r);
    CHECK_EQ(list_body(xml, "borders"),
             kFixedBorder + "  <border><left style=\"thin\"></left><right style=\"medium\"></right>"
                            "<top style=\"double\"></top><bottom style=\"dotted\"></bottom><diagonal/></border>\n");
    // No applyBorder attribute is written; the borderId alone names it.
    CHECK(xml.find("  <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\"/>\n") != std::string::npos);
}

TEST_CASE("styles: empty alignment still writes the element") {
    StyleRegistry r;
    CellStyleSpec s;
    // An alignment that is present but empty is not the same as none. It gets a cell format of its
    // own instead of falling back to number 0, and the second registration finds that one.
    s.alignment = AlignmentSpec{};
    CHECK_EQ(index_of(register_style(r, s)), 11u);
    CHECK_EQ(index_of(register_style(r, s)), 11u);
    const std::string xml = styles_text(r);
    CHECK(xml.find("  <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyAlignment=\"1\"><alignment/></xf>\n") !=
          std::string::npos);
}

TEST_CASE("styles: custom codes get 178 on, case-sensitive, reused, escaped") {
    StyleRegistry r;
    CHECK_EQ(index_of(register_style(r, with_custom("0.000"))), 11u);
    CHECK_EQ(index_of(register_style(r, with_custom("0.000"))), 11u);
    // The next two codes differ only in case and must stay apart, each with its own id and cell
    // format.
    CHECK_EQ(index_of(register_style(r, with_custom("mm/dd/yyyy"))), 12u);
    CHECK_EQ(index_of(register_style(r, with_custom("MM/DD/YYYY"))), 13u);
    CHECK_EQ(index_of(register_style(r, with_custom("0.0\" kg\";[Red]-0\" & up\""))), 14u);
    // A declared format takes a new cell format but no new code: it refers to 167. That leaves
    // four new codes, 178 to 181, so the next id is 182 and the written list has 14 + 4 = 18.
    CHECK_EQ(index_of(register_style(r, with_format(NamedFormat::Decimal4))), 15u);
    CHECK_EQ(r.next_num_fmt_id, 182u);
    const std::string xml = styles_text(r);
    CHECK_EQ(list_start(xml, "numFmts"), std::string("<numFmts count=\"18\">"));
    CHECK_EQ(list_body(xml, "numFmts"),
             kFixedNumFmts + "  <numFmt numFmtId=\"178\" formatCode=\"0.000\"/>\n"
                             "  <numFmt numFmtId=\"179\" formatCode=\"mm/dd/yyyy\"/>\n"
                             "  <numFmt numFmtId=\"180\" formatCode=\"MM/DD/YYYY\"/>\n"
                             "  <numFmt numFmtId=\"181\" formatCode=\"0.0&quot; kg&quot;;[Red]-0&quot; &amp; up&quot;\"/>\n");
    CHECK(xml.find("  <xf numFmtId=\"181\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>\n"
                   "  <xf numFmtId=\"167\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>\n"
                   "</cellXfs>") != std::string::npos);
}

TEST_CASE("styles: a code spreadsheet programs cannot read fails its registration") {
    // Two look like names of formats but are not, and the third has unquoted text behind a valid
    // number part.
    for (const char* code : {"decimal1", "date_iso", "0.0 kg"}) {
        StyleRegistry r;
        CellStyleSpec s = with_custom(code);
        // The italic font makes the order of work visible: it is registered before the code is
        // looked at, so it remains after the failure.
        s.font = FontSpec{};
        s.font->italic = true;
        CHECK_EQ(message_of(register_style(r, s)).rfind(invalid_start(code), 0), 0u);
        // Parts found before the number format stay; nothing else is added.
        CHECK_EQ(r.fonts.size(), 4u);
        CHECK_EQ(r.cell_xfs.size(), 11u);
        CHECK_EQ(r.custom_num_fmts.size(), 0u);
        CHECK_EQ(r.next_num_fmt_id, 178u);
    }
    StyleRegistry r;
    // The whole message is compared once. The letter it names is the third one, since d and e come
    // before it without being reported.
    CHECK_EQ(message_of(register_style(r, with_custom("decimal1"))),
             invalid_start("decimal1") +
                 "The letter 'c' stands outside quotes; a code quotes its text, as in '0.0 \"kg\"'. "
                 "Did you mean the named format 'decimal2'? Named formats: general, integer, decimal2, "
                 "decimal4, percentage, percentage_decimal, currency, currency_rounded, date, datetime, "
                 "time, scientific, fraction, fraction_two_digits, thousands, percentage_integer");
    // Codes that resemble a named format, each with the suggestion expected for it. Capitals do
    // not get in the way, as Percentage2 shows, and date_iso leads to datetime rather than to
    // date.
    const std::pair<const char*, const char*> closest[] = {
        {"currency0", "'currency'"}, {"Percentage2", "'percentage'"}, {"date_iso", "'datetime'"},
        {"fraction_2_digits", "'fraction_two_digits'"},
    };
    for (const auto& [code, name] : closest)
        CHECK(message_of(register_style(r, with_custom(code))).find("Did you mean the named format " +
                                                                    std::string(name) + "?") != std::string::npos);
    // The code has no resemblance to a named format, so no suggestion may be made.
    CHECK(message_of(register_style(r, with_custom("[Purple]0"))).find("Did you mean") == std::string::npos);
    // The same registry has refused several codes by now. That the first accepted one still gets
    // 178 shows that a refusal uses up no id.
    uint32_t id = 178;
    // Codes of date letters alone are accepted, and so is one of nothing but spaces.
    for (const char* code : {"yyyy", "mmm yyyy", "dd mmm yyyy", "mmmm", "dddd", "   "}) {
        CHECK(std::holds_alternative<uint32_t>(register_style(r, with_custom(code))));
        // Each code is new to the registry and so is appended last, with ids running from 178 to
        // 183.
        CHECK_EQ(r.custom_num_fmts.back().id, id++);
    }
}

TEST_CASE("styles: unicode property lookups at range edges") {
    // The characters @ and [ are the direct neighbours of A and Z, so a range that is one too wide
    // on either side is caught.
    CHECK(is_alphabetic(U'A') && is_alphabetic(U'z') && !is_alphabetic(U'@') && !is_alphabetic(U'['));
    CHECK(!is_alphabetic(U'0') && !is_alphabetic(U' '));
    CHECK(is_alphabetic(0x00AA) && is_alphabetic(0x4E00) && is_alphabetic(0x2160));  // ª, 一, Roman numeral one
    // The first and the last code point there are: a lookup must cope with both ends of the number
    // range. The third is the euro sign.
    CHECK(!is_alphabetic(0x0000) && !is_alphabetic(0x10FFFF) && !is_alphabetic(0x20AC));
    // Tab to carriage return is one run, 0x09 to 0x0D, so 0x0E is the first character behind it.
    CHECK(is_white_space(0x09) && is_white_space(0x0D) && !is_white_space(0x0E) && is_white_space(0x3000));
    CHECK(!is_white_space(0x200B));  // zero-width space is not white space
}

TEST_CASE("styles: differential formats are written as given, never merged") {
    StyleRegistry r;
    CellStyleSpec red_bold;
    red_bold.font = FontSpec{true, false, false, 14.0, std::string("FFFF0000"), std::string("Arial"), std::nullopt};
    // Unlike register_style, add_dxf appends on each call, so the same spec gets 0 and then 1.
    CHECK_EQ(add_dxf(r, red_bold), 0u);
    CHECK_EQ(add_dxf(r, red_bold), 1u);

    CellStyleSpec all;
    // Font parts that are not set are left out. For the first two entries, the expected text also
    // lacks size and name although they were given.
    all.font = FontSpec{false, true, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    all.number_format = NamedFormat::Percentage;
    // A fill with the pattern none and a colour is still written as solid in a differential
    // format, with that colour in both places.
    all.fill = FillSpec{PatternType::None, std::string("FFFF0000"), std::nullopt};
    // Only the horizontal and vertical settings appear in the expected text; wrapping and rotation
    // do not.
    all.alignment = AlignmentSpec{HorizontalAlign::Right, VerticalAlign::Bottom, true, 90};
    all.border = BorderSpec{std::nullopt, std::nullopt, BorderSide{BorderStyle::Medium, std::string("FF000000")},
                            std::nullopt};
    CHECK_EQ(add_dxf(r, all), 2u);

    CellStyleSpec custom;
    // This code was not registered as a cell style before, so it is written with id 0 and its
    // text, and no id is handed out for it.
    custom.number_format = CustomFormat{"0.000"};
    // Only the background colour is given, and it fills both places, just as a lone foreground
    // colour does.
    custom.fill = FillSpec{PatternType::Gray125, std::nullopt, std::string("FF00FF00")};
    CHECK_EQ(add_dxf(r, custom), 3u);

    CellStyleSpec both_colours;
    // With two different colours the foreground one wins and is written twice; FF222222 does not
    // appear.
    both_colours.fill = FillSpec{PatternType::Solid, std::string("FF111111"), std::string("FF222222")};
    both_colours.alignment = AlignmentSpec{};
    CHECK_EQ(add_dxf(r, both_colours), 4u);
    // An empty spec still takes an entry, so that the index returned for it stays valid.
    CHECK_EQ(add_dxf(r, CellStyleSpec{}), 5u);

    // The dxf list does not touch the cell formats or the custom codes.
    CHECK_EQ(r.cell_xfs.size(), 11u);
    CHECK_EQ(r.custom_num_fmts.size(), 0u);

    const std::string xml = styles_text(r);
    CHECK_EQ(list_start(xml, "dxfs"), std::string("<dxfs count=\"6\">"));
    CHECK_EQ(list_body(xml, "dxfs"),
             std::string(
                 "  <dxf><font><b/><color rgb=\"FFFF0000\"/></font></dxf>\n"
                 "  <dxf><font><b/><color rgb=\"FFFF0000\"/></font></dxf>\n"
                 "  <dxf><font><i/><u/></font><numFmt numFmtId=\"9\" formatCode=\"0%\"/>"
                 "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/><bgColor rgb=\"FFFF0000\"/>"
                 "</patternFill></fill><alignment horizontal=\"right\" vertical=\"bottom\"/>"
                 "<border><left/><right/><top style=\"medium\"><color rgb=\"FF000000\"/></top><bottom/></border></dxf>\n"
                 "  <dxf><numFmt numFmtId=\"0\" formatCode=\"0.000\"/>"
                 "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF00FF00\"/><bgColor rgb=\"FF00FF00\"/>"
                 "</patternFill></fill></dxf>\n"
                 "  <dxf><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF111111\"/><bgColor rgb=\"FF111111\"/>"
                 "</patternFill></fill><alignment/></dxf>\n"
                 "  <dxf></dxf>\n"));
    // The closing tag is 13 characters long and must be the very end of the text, right after the
    // differential list.
    CHECK(xml.size() >= 13 && xml.compare(xml.size() - 13, 13, "</styleSheet>") == 0);
}

TEST_CASE("styles: a highlight's number format carries its code") {
    // Readers show a differential format by its code, so an empty code would
    // lose the format; a custom code keeps the id its registration gave it.
    StyleRegistry r;
    // Registration comes first, because the first entry below is expected to carry the id 178
    // given out here.
    CHECK_EQ(index_of(register_style(r, with_custom("0.0\"x\""))), 11u);
    add_dxf(r, with_custom("0.0\"x\""));
    add_dxf(r, with_format(NamedFormat::Currency));
    // Id 14 is built in and declared nowhere in the sheet, so its code has to be supplied here;
    // the same goes for General with id 0.
    add_dxf(r, with_format(NamedFormat::Date));
    add_dxf(r, with_format(NamedFormat::FractionTwoDigits));
    add_dxf(r, with_format(NamedFormat::General));
    CHECK_EQ(list_body(styles_text(r), "dxfs"),
             std::string("  <dxf><numFmt numFmtId=\"178\" formatCode=\"0.0&quot;x&quot;\"/></dxf>\n"
                         "  <dxf><numFmt numFmtId=\"168\" formatCode=\"$#,##0.00\"/></dxf>\n"
                         "  <dxf><numFmt numFmtId=\"14\" formatCode=\"mm-dd-yy\"/></dxf>\n"
                         "  <dxf><numFmt numFmtId=\"177\" formatCode=\"# ?\?/?\?\"/></dxf>\n"
                         "  <dxf><numFmt numFmtId=\"0\" formatCode=\"General\"/></dxf>\n"));
}

TEST_CASE("styles: every named format's code is the one its id declares") {
    // Ids 164 to 177 are declared in every style sheet; a highlight must
    // show the same code a cell with that format shows.
    StyleRegistry r;
    const std::string xml = styles_text(r);
    // Walks the enumeration by number from 0. PercentageInteger has to remain its last value,
    // since a format added behind it would not be visited.
    for (int f = 0; f <= static_cast<int>(NamedFormat::PercentageInteger); ++f) {
        const auto named = static_cast<NamedFormat>(f);
        const uint32_t id = named_format_id(named);
        // Ids below 164 are built into the file format and have no declaration to compare with.
        if (id < 164) continue;
        // The code goes into the search text unescaped, which works as long as no named format's
        // code contains a quote or an ampersand.
        const std::string line = "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" +
                                 std::string(named_format_code(named)) + "\"/>";
        CHECK(xml.find(line) != std::string::npos);
    }
}

TEST_CASE("styles: parse_number_format spellings") {
    struct Case {
        const char* text;
        NamedFormat format;
    };
    // Names and codes both match regardless of case. The code 0% leads to Percentage with the
    // built-in id 9, so PercentageInteger, declared with the same code, appears here only by name.
    const Case named[] = {
        {"general", NamedFormat::General},
        {"integer", NamedFormat::Integer},
        {"0", NamedFormat::Integer},
        {"decimal2", NamedFormat::Decimal2},
        {"0.00", NamedFormat::Decimal2},
        {"decimal4", NamedFormat::Decimal4},
        {"0.0000", NamedFormat::Decimal4},
        {"percentage", NamedFormat::Percentage},
        {"0%", NamedFormat::Percentage},
        {"percentage_decimal", NamedFormat::PercentageDecimal},
        {"0.00%", NamedFormat::PercentageDecimal},
        {"currency", NamedFormat::Currency},
        {"CURRENCY", NamedFormat::Currency},
        {"CurRency", NamedFormat::Currency},
        {"$#,##0.00", NamedFormat::Currency},
        {"currency_rounded", NamedFormat::CurrencyRounded},
        {"$#,##0", NamedFormat::CurrencyRounded},
        {"date", NamedFormat::Date},
        {"datetime", NamedFormat::DateTime},
        {"yyyy-mm-dd hh:mm:ss", NamedFormat::DateTime},
        {"YYYY-MM-DD HH:MM:SS", NamedFormat::DateTime},
        {"time", NamedFormat::Time},
        {"hh:mm:ss", NamedFormat::Time},
        {"scientific", NamedFormat::Scientific},
        {"0.00e+00", NamedFormat::Scientific},
        {"0.00E+00", NamedFormat::Scientific},
        {"fraction", NamedFormat::Fraction},
        {"# ?/?", NamedFormat::Fraction},
        {"fraction_two_digits", NamedFormat::FractionTwoDigits},
        {"# ?\?/?\?", NamedFormat::FractionTwoDigits},
        {"thousands", NamedFormat::Thousands},
        {"#,##0", NamedFormat::Thousands},
        {"percentage_integer", NamedFormat::PercentageInteger},
        {"PERCENTAGE_INTEGER", NamedFormat::PercentageInteger},
    };
    for (const auto& c : named) {
        auto f = parse_number_format(c.text);
        // The type is tested again before std::get, which would throw on a custom format and end
        // the test at that spelling.
        CHECK(f.has_value() && std::holds_alternative<NamedFormat>(*f));
        if (f && std::holds_alternative<NamedFormat>(*f))
            CHECK_EQ(static_cast<int>(std::get<NamedFormat>(*f)), static_cast<int>(c.format));
    }
    // Near misses of names and codes. Spaces at either end are not trimmed and a hyphen does not
    // stand for an underscore, so each is kept as a custom code, character for character.
    const char* custom[] = {
        " 0.00", "0.00 ", "currency ", "0.000", "General Number", "Mm/dd/yyyy", "percent",
        "C\xC3\x9CRRENCY",  // a non-ASCII letter never matches
        "currenc\xC3\xBD",
        "0.00%%", "percentage-integer",
    };
    for (const char* text : custom) {
        auto f = parse_number_format(text);
        CHECK(f.has_value() && std::holds_alternative<CustomFormat>(*f));
        if (f && std::holds_alternative<CustomFormat>(*f)) CHECK_EQ(std::get<CustomFormat>(*f).code, std::string(text));
    }
    // Empty text is the one input here that gives no format at all, neither a named nor a custom
    // one.
    CHECK(!parse_number_format("").has_value());
}

TEST_CASE("styles: named format ids") {
    struct Case {
        NamedFormat format;
        uint32_t id;
    };
    const Case cases[] = {
        {NamedFormat::General, 0},       {NamedFormat::Integer, 165},         {NamedFormat::Decimal2, 166},
        {NamedFormat::Decimal4, 167},    {NamedFormat::Percentage, 9},        {NamedFormat::PercentageDecimal, 10},
        {NamedFormat::Currency, 168},    {NamedFormat::CurrencyRounded, 169}, {NamedFormat::Date, 14},
        {NamedFormat::DateTime, 164},    {NamedFormat::Time, 170},            {NamedFormat::Scientific, 175},
        {NamedFormat::Fraction, 176},    {NamedFormat::FractionTwoDigits, 177}, {NamedFormat::Thousands, 173},
        {NamedFormat::PercentageInteger, 174},
    };
    StyleRegistry r;
    for (const auto& c : cases) {
        CHECK_EQ(named_format_id(c.format), c.id);
        // Resolving a named format through a registry must give the same id as the direct lookup
        // and must not add a code.
        CHECK_EQ(index_of(resolve_number_format(r, c.format)), c.id);
    }
    CHECK_EQ(r.custom_num_fmts.size(), 0u);
}

// Many distinct styles: each found again by its hash, not by scanning what
// came before (200,000 of them took minutes that way). Equal ones still
// share their entry, and the fixed entries take part.
TEST_CASE("styles: many distinct fills, fonts, borders and codes, each registered once") {
    StyleRegistry reg;
    constexpr uint32_t kCount = 200000;
    // Style i differs from the others in its fill, font, border and code. The number 100000 + i
    // has six digits for every i below 200000, so each colour has the eight characters of an ARGB
    // value, from FF100000 to FF299999.
    auto style = [](uint32_t i) {
        CellStyleSpec spec;
        const std::string color = "FF" + std::to_string(100000 + i);
        spec.fill = FillSpec{PatternType::Solid, color, std::nullopt};
        FontSpec font;
        font.color = color;
        spec.font = font;
        BorderSpec border;
        border.left = BorderSide{BorderStyle::Thin, color};
        spec.border = border;
        spec.number_format = NumberFormat{CustomFormat{"0.00\"" + std::to_string(i) + "\""}};
        return spec;
    };
    std::vector<uint32_t> first(kCount);
    // An error result makes std::get throw, so a refused style cannot pass unnoticed.
    for (uint32_t i = 0; i < kCount; ++i) first[i] = std::get<uint32_t>(register_style(reg, style(i)));
    // Fixed entries plus one for each style: three fills, three fonts, one border and eleven cell
    // formats come first. The vector of custom codes starts out empty.
    CHECK_EQ(reg.fills.size(), size_t{3} + kCount);
    CHECK_EQ(reg.fonts.size(), size_t{3} + kCount);
    CHECK_EQ(reg.borders.size(), size_t{1} + kCount);
    CHECK_EQ(reg.custom_num_fmts.size(), size_t{kCount});
    CHECK_EQ(reg.cell_xfs.size(), size_t{11} + kCount);
    bool same = true;
    // Every 997th style is registered again, 201 in all, and must return its first index. The
    // count checked afterwards shows that none of them was added anew.
    for (uint32_t i = 0; i < kCount; i += 997) same = same && std::get<uint32_t>(register_style(reg, style(i))) == first[i];
    CHECK(same);
    CHECK_EQ(reg.cell_xfs.size(), size_t{11} + kCount);
    // The fixed formats take 0 to 10, so style 5 is 11 + 5 = 16.
    CHECK_EQ(first[5], uint32_t{16});

    CellStyleSpec grey;
    // The same colour as fixed fill 2. A cell format is needed for it, since the fixed one with
    // this fill is also bold, but the fill list must not grow.
    grey.fill = FillSpec{PatternType::Solid, std::string("FFD9D9D9"), std::nullopt};
    CellStyleSpec bold;
    FontSpec b;
    b.bold = true;
    b.size = 11.0;
    b.name = "Calibri";
    bold.font = b;
    std::get<uint32_t>(register_style(reg, grey));
    CHECK_EQ(reg.fills.size(), size_t{3} + kCount);
    // The bold font at its default values is still recognised as the fixed one after all these
    // entries.
    CHECK_EQ(std::get<uint32_t>(register_style(reg, bold)), kXfBoldHeader);
}

TEST_CASE("styles: a solid fill shows its one colour, in the foreground of a cell and the background of a highlight") {
    StyleRegistry r;
    CellStyleSpec background_only;
    // Only the background is set. In a cell, a solid pattern shows its foreground colour, so this
    // colour must be written as fgColor or the fill would not show it.
    background_only.fill = FillSpec{PatternType::Solid, std::nullopt, std::string("FF00B050")};
    CHECK_EQ(index_of(register_style(r, background_only)), 11u);
    add_dxf(r, background_only);
    CellStyleSpec foreground_only;
    foreground_only.fill = FillSpec{PatternType::Solid, std::string("FFFFC7CE"), std::nullopt};
    add_dxf(r, foreground_only);
    const std::string xml = styles_text(r);
    CHECK_EQ(list_body(xml, "fills"),
             kFixedFills + "  <fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF00B050\"/></patternFill></fill>\n");
    // Both entries carry their one colour twice, whichever side it was given on, so the background
    // used by a highlight is filled in either case.
    CHECK_EQ(list_body(xml, "dxfs"),
             std::string("  <dxf><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF00B050\"/>"
                         "<bgColor rgb=\"FF00B050\"/></patternFill></fill></dxf>\n"
                         "  <dxf><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFC7CE\"/>"
                         "<bgColor rgb=\"FFFFC7CE\"/></patternFill></fill></dxf>\n"));
}
