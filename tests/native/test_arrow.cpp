// The Arrow reader against hand-built C structs whose release callbacks count
// their calls: every struct handed over must be released exactly once, on
// success and on every refusal, and malformed arrays must never be read.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "arrow/record_batch.h"
#include "check.h"

using namespace corvane;

namespace {

// ---- arrays -------------------------------------------------------------

struct ArrayRelease {
    // The count goes up when release_array runs on the array holding this record. The child list
    // is kept apart from ArrowArray::children, so a test can damage that list or its length and
    // the release still reaches the real children.
    int count = 0;
    std::vector<ArrowArray*> children;
};

void release_array(ArrowArray* a) {
    // Follows the C Data convention for a producer: release the children that still have a
    // callback, then clear the array's own callback to mark it released. A child whose callback is
    // null is skipped, which lets a test hand over a child that is already released.
    auto* r = static_cast<ArrayRelease*>(a->private_data);
    for (ArrowArray* c : r->children)
        if (c && c->release) c->release(c);
    ++r->count;
    a->release = nullptr;
}

// A struct array built column by column. Not movable: the structs point into it.
struct BatchFixture {
    // Deques keep their elements in place while they grow at the end. Buffer lists, child arrays
    // and release records are all pointed to from C structs, so a vector here would leave those
    // pointers dangling as soon as a second column made it reallocate.
    std::deque<std::vector<uint8_t>> bytes;
    std::deque<std::vector<const void*>> buffer_lists;
    std::deque<ArrowArray> children;
    std::deque<ArrayRelease> child_releases;
    std::vector<ArrowArray*> child_ptrs;
    std::vector<ArrowField> fields;
    const void* struct_buffers[1] = {nullptr};
    ArrayRelease release;
    ArrowArray array{};

    BatchFixture() = default;
    BatchFixture(const BatchFixture&) = delete;

    template <class T>
    const void* store(const std::vector<T>& v) {
        // The extra byte makes the allocation non-empty even for an empty vector, so the pointer
        // handed out is not null. An absent buffer is thus something a test has to ask for by
        // passing nullptr.
        auto& b = bytes.emplace_back(v.size() * sizeof(T) + 1);
        if (!v.empty()) std::memcpy(b.data(), v.data(), v.size() * sizeof(T));
        return b.data();
    }

    // Appends one column to the C side and its matching ArrowField to the reader's side, so both
    // lists stay in step by index. The returned reference stays valid while more columns are added
    // and is used to bend single members afterwards.
    ArrowArray& add(ArrowTypeId type, int64_t length, std::vector<const void*> buffers,
                    int64_t null_count = 0, int64_t offset = 0, std::string name = "") {
        ArrowField f;
        f.type = type;
        f.name = std::move(name);
        fields.push_back(f);
        auto& list = buffer_lists.emplace_back(std::move(buffers));
        auto& rel = child_releases.emplace_back();
        auto& c = children.emplace_back();
        c.length = length;
        c.null_count = null_count;
        c.offset = offset;
        c.n_buffers = static_cast<int64_t>(list.size());
        c.buffers = list.data();
        c.release = release_array;
        c.private_data = &rel;
        child_ptrs.push_back(&c);
        // The same child goes into two lists: child_ptrs is what the importer sees,
        // release.children is what the callback walks. Setting child_ptrs[1] to null therefore
        // hides a child from the importer without losing its release.
        release.children.push_back(&c);
        return c;
    }

    // The struct array over the columns added so far.
    ArrowArray& finish(int64_t length, int64_t offset = 0) {
        // Call this after the last add, because child_ptrs is a vector and its data pointer may
        // change when it grows. Changes a test makes to the array must follow this call, or they
        // would be overwritten.
        array.length = length;
        array.offset = offset;
        array.null_count = 0;
        array.n_buffers = 1;
        array.buffers = struct_buffers;
        array.n_children = static_cast<int64_t>(child_ptrs.size());
        array.children = child_ptrs.data();
        array.release = release_array;
        array.private_data = &release;
        return array;
    }

    bool import(RecordBatch& batch, ImportError& error) {
        // Hands the struct over as an rvalue while the buffers stay in the fixture, so the fixture
        // has to outlive the batch that reads from them. The tests expect array.release to be null
        // afterwards, even when the import fails.
        return import_struct_batch(std::move(array), fields, batch, error);
    }
};

std::vector<char> text(std::string_view s) { return {s.begin(), s.end()}; }

// Builds one bitmap byte in Arrow's order, least significant bit first: bits({0, 2}) gives 1 + 4 =
// 5. Positions must stay within 0 to 7.
uint8_t bits(std::initializer_list<int> set) {
    uint8_t b = 0;
    for (int i : set) b |= static_cast<uint8_t>(1u << i);
    return b;
}

// A boolean column can start inside a byte, which a moved pointer cannot express, hence the
// separate bit offset. With an offset of 1, row 1 gives b = 2, which is bit 2 of byte 0.
bool bit(const ArrowColumn& c, int64_t i) {
    const auto* p = static_cast<const uint8_t*>(c.values);
    int64_t b = i + c.values_bit_offset;
    return (p[b >> 3] >> (b & 7)) & 1;
}

// The values pointer already stands at the first visible offset, but the offsets themselves still
// count from the start of the data buffer. Row i therefore spans off[i] to off[i + 1] from an
// unmoved data pointer.
std::string utf8_at(const ArrowColumn& c, int64_t i) {
    const auto* off = static_cast<const int32_t*>(c.values);
    return std::string(c.data + off[i], static_cast<size_t>(off[i + 1] - off[i]));
}

// Three columns (int32, utf8, bool), two rows visible through a struct offset of
// 1 and child offsets of 2, 1 and 0 (so rows start at child elements 3, 2, 1).
struct SlicedBatch : BatchFixture {
    // Each child has length 3, exactly the struct offset of 1 plus the 2 visible rows, so
    // shortening one by a single element makes it too short. The first column has validity bits 0,
    // 1, 2 and 4 set, which makes element 3, the first visible row, null. The text offsets 0, 1,
    // 3, 6, 10 cut the data into "a", "bb", "ccc" and "dddd", of which the last two are visible.
    SlicedBatch() {
        add(ArrowTypeId::Int32, 3,
            {store(std::vector<uint8_t>{bits({0, 1, 2, 4})}), store(std::vector<int32_t>{0, 1, 2, 30, 40})},
            1, 2, "n");
        add(ArrowTypeId::Utf8, 3,
            {nullptr, store(std::vector<int32_t>{0, 1, 3, 6, 10}), store(text("abbcccdddd"))},
            0, 1, "s");
        add(ArrowTypeId::Boolean, 3, {nullptr, store(std::vector<uint8_t>{bits({2})})}, 0, 0, "b");
        finish(2, 1);
    }
};

}  // namespace

// ---- schema -------------------------------------------------------------

namespace {

// Shared by all schema callbacks in these tests, so a test that checks the count must set it to
// zero first.
int g_schema_releases = 0;

void release_schema(ArrowSchema* s) {
    // Unlike release_array, this leaves the children alone. A count of 1 after importing a schema
    // with children thus means that the callback ran once in total, not once per field.
    ++g_schema_releases;
    s->release = nullptr;
}

struct SchemaFixture {
    // Kept in a deque because child_ptrs holds the addresses of these elements while further
    // fields are added.
    std::deque<ArrowSchema> children;
    std::vector<ArrowSchema*> child_ptrs;
    ArrowSchema dict{};
    ArrowSchema schema{};

    // Fields marked as dictionaries all point to the one dict member, so they share a value type.
    // The strings are stored as pointers and have to outlive the fixture's use.
    void add(const char* format, const char* name, bool dictionary = false) {
        auto& c = children.emplace_back();
        c.format = format;
        c.name = name;
        c.dictionary = dictionary ? &dict : nullptr;
        c.release = release_schema;
        child_ptrs.push_back(&c);
    }
    ArrowSchema& finish(const char* format = "+s") {
        // Resets the value format at each call. A test that wants other dictionary values must set
        // dict.format after finish, or it falls back to int32.
        dict.format = "i";
        schema.format = format;
        schema.name = "";
        schema.n_children = static_cast<int64_t>(child_ptrs.size());
        schema.children = child_ptrs.data();
        schema.release = release_schema;
        return schema;
    }
};

}  // namespace

TEST_CASE("arrow schema: formats map to types, units and time zones") {
    struct Row {
        const char* format;
        ArrowTypeId type;
        // Compared for timestamps, times and durations. In the other rows the unit is just a
        // filler, including the Milli beside "tdm".
        TimeUnit unit;
        const char* tz;
    };
    const Row rows[] = {
        {"b", ArrowTypeId::Boolean, TimeUnit::Second, ""},
        {"c", ArrowTypeId::Int8, TimeUnit::Second, ""},
        {"C", ArrowTypeId::UInt8, TimeUnit::Second, ""},
        {"s", ArrowTypeId::Int16, TimeUnit::Second, ""},
        {"S", ArrowTypeId::UInt16, TimeUnit::Second, ""},
        {"i", ArrowTypeId::Int32, TimeUnit::Second, ""},
        {"I", ArrowTypeId::UInt32, TimeUnit::Second, ""},
        {"l", ArrowTypeId::Int64, TimeUnit::Second, ""},
        {"L", ArrowTypeId::UInt64, TimeUnit::Second, ""},
        {"e", ArrowTypeId::Float16, TimeUnit::Second, ""},
        {"f", ArrowTypeId::Float32, TimeUnit::Second, ""},
        {"g", ArrowTypeId::Float64, TimeUnit::Second, ""},
        {"u", ArrowTypeId::Utf8, TimeUnit::Second, ""},
        {"U", ArrowTypeId::LargeUtf8, TimeUnit::Second, ""},
        {"tdD", ArrowTypeId::Date32, TimeUnit::Second, ""},
        {"tdm", ArrowTypeId::Date64, TimeUnit::Milli, ""},
        {"tts", ArrowTypeId::Time32, TimeUnit::Second, ""},
        {"ttm", ArrowTypeId::Time32, TimeUnit::Milli, ""},
        {"ttu", ArrowTypeId::Time64, TimeUnit::Micro, ""},
        {"ttn", ArrowTypeId::Time64, TimeUnit::Nano, ""},
        {"tss:", ArrowTypeId::Timestamp, TimeUnit::Second, ""},
        {"tsm:UTC", ArrowTypeId::Timestamp, TimeUnit::Milli, "UTC"},
        {"tsu:+05:00", ArrowTypeId::Timestamp, TimeUnit::Micro, "+05:00"},
        {"tsn:Europe/Paris", ArrowTypeId::Timestamp, TimeUnit::Nano, "Europe/Paris"},
        {"tDs", ArrowTypeId::Duration, TimeUnit::Second, ""},
        {"tDm", ArrowTypeId::Duration, TimeUnit::Milli, ""},
        {"tDu", ArrowTypeId::Duration, TimeUnit::Micro, ""},
        {"tDn", ArrowTypeId::Duration, TimeUnit::Nano, ""},
        {"d:10,2", ArrowTypeId::Decimal128, TimeUnit::Second, ""},
        {"d:9,-3,32", ArrowTypeId::Decimal32, TimeUnit::Second, ""},
        {"d:18,0,64", ArrowTypeId::Decimal64, TimeUnit::Second, ""},
        {"d:38,40,128", ArrowTypeId::Decimal128, TimeUnit::Second, ""},
        {"d:76,10,256", ArrowTypeId::Decimal256, TimeUnit::Second, ""},
        {"n", ArrowTypeId::Null, TimeUnit::Second, ""},
        {"z", ArrowTypeId::Binary, TimeUnit::Second, ""},
        {"Z", ArrowTypeId::LargeBinary, TimeUnit::Second, ""},
        {"vu", ArrowTypeId::Utf8View, TimeUnit::Second, ""},
        {"vz", ArrowTypeId::BinaryView, TimeUnit::Second, ""},
        {"w:4", ArrowTypeId::FixedSizeBinary, TimeUnit::Second, ""},
        {"tiM", ArrowTypeId::IntervalMonths, TimeUnit::Second, ""},
        {"tiD", ArrowTypeId::IntervalDayTime, TimeUnit::Second, ""},
        {"tin", ArrowTypeId::IntervalMonthDayNano, TimeUnit::Second, ""},
        {"+s", ArrowTypeId::Struct, TimeUnit::Second, ""},  // a struct of no fields
        // Written as empty cells: never given a readable type.
        {"d:10,2,512", ArrowTypeId::Other, TimeUnit::Second, ""},
        {"+vl", ArrowTypeId::Other, TimeUnit::Second, ""},
        {"+ud:0,1", ArrowTypeId::Other, TimeUnit::Second, ""},
        {"ts", ArrowTypeId::Other, TimeUnit::Second, ""},
        {"tsx:", ArrowTypeId::Other, TimeUnit::Second, ""},
        {"ii", ArrowTypeId::Other, TimeUnit::Second, ""},
        {"", ArrowTypeId::Other, TimeUnit::Second, ""},
    };
    SchemaFixture fx;
    // The format doubles as the field name. That checks that names arrive unchanged and lets the
    // decimal lookup further down find a field by its format.
    for (const auto& r : rows) fx.add(r.format, r.format);
    std::vector<ArrowField> fields;
    ImportError error;
    CHECK(import_schema_fields(fx.finish(), fields, error));
    CHECK_EQ(fields.size(), std::size(rows));
    // A failed CHECK does not stop the test, so the loop is bounded by both lists: a wrong field
    // count is reported above without reading past either end.
    for (size_t k = 0; k < fields.size() && k < std::size(rows); ++k) {
        // The format is put in front of both sides so that a failure names its row; two bare type
        // numbers would not say which format went wrong.
        CHECK_EQ(std::string(rows[k].format) + " " + std::to_string(static_cast<int>(fields[k].type)),
                 std::string(rows[k].format) + " " + std::to_string(static_cast<int>(rows[k].type)));
        if (rows[k].type == ArrowTypeId::Timestamp || rows[k].type == ArrowTypeId::Time32 ||
            rows[k].type == ArrowTypeId::Time64 || rows[k].type == ArrowTypeId::Duration)
            CHECK(fields[k].unit == rows[k].unit);
        CHECK_EQ(fields[k].timezone, std::string(rows[k].tz));
        CHECK_EQ(fields[k].name, std::string(rows[k].format));
    }
    // Precision and scale as written, the scale in either direction.
    const auto decimal = [&](const char* format) {
        // Looks a field up by name, which is its format here, and joins precision and scale:
        // "d:9,-3,32" gives "9,-3", without the bit width. An unknown name gives "missing", so the
        // comparison fails instead of reading a field that is not there.
        for (const ArrowField& f : fields)
            if (f.name == format) return std::to_string(f.precision) + "," + std::to_string(f.scale);
        return std::string("missing");
    };
    CHECK_EQ(decimal("d:10,2"), std::string("10,2"));
    CHECK_EQ(decimal("d:9,-3,32"), std::string("9,-3"));
    CHECK_EQ(decimal("d:38,40,128"), std::string("38,40"));
    CHECK_EQ(decimal("d:76,10,256"), std::string("76,10"));
}

// A schema node with the given children, all owned by the caller.
ArrowSchema node(const char* format, const char* name, std::vector<ArrowSchema*>& children,
                 const char* metadata = nullptr) {
    // The struct keeps a pointer into the caller's vector, so that vector must outlive the node
    // and must not grow afterwards. An empty vector gives a null child list together with a count
    // of zero.
    ArrowSchema s{};
    s.format = format;
    s.name = name;
    s.metadata = metadata;
    s.n_children = static_cast<int64_t>(children.size());
    s.children = children.empty() ? nullptr : children.data();
    s.release = release_schema;
    return s;
}

// ARROW:extension:name = the given name, as the C Data interface lays metadata out.
std::string extension_metadata(const std::string& name) {
    // Metadata is a count of pairs followed by length-prefixed keys and values, with 32-bit
    // lengths in native byte order. For "arrow.uuid" that is 4 + 4 + 20 + 4 + 10 = 42 bytes. The
    // lengths contain zero bytes, so the text has to stay in a std::string and cannot be measured
    // as a C string.
    std::string m;
    const auto put = [&](int32_t n) { m.append(reinterpret_cast<const char*>(&n), 4); };
    const std::string key = "ARROW:extension:name";
    put(1);
    put(static_cast<int32_t>(key.size()));
    m += key;
    put(static_cast<int32_t>(name.size()));
    m += name;
    return m;
}

TEST_CASE("arrow schema: nested fields keep their children; malformed ones are refused") {
    // One empty list serves all the leaf nodes, since a node with no children stores no pointer
    // into it.
    std::vector<ArrowSchema*> none;
    ArrowSchema item = node("l", "item", none);
    ArrowSchema key = node("u", "key", none);
    ArrowSchema value = node("g", "value", none);
    std::vector<ArrowSchema*> kv = {&key, &value};
    ArrowSchema entries = node("+s", "entries", kv);
    ArrowSchema union_child = node("+ud:0", "u", none);
    // The strings are named variables because the nodes keep the raw c_str() pointers; a temporary
    // would be gone before the import reads the metadata.
    const std::string uuid = extension_metadata("arrow.uuid");
    // The same extension name is put on 16-byte and on 8-byte storage. The first is expected to
    // become Uuid; the second belongs to the refused group below, because a UUID has 16 bytes.
    ArrowSchema uuid16 = node("w:16", "id", none, uuid.c_str());
    ArrowSchema uuid8 = node("w:8", "id", none, uuid.c_str());
    const std::string other = extension_metadata("arrow.json");
    ArrowSchema json = node("u", "j", none, other.c_str());

    std::vector<ArrowSchema*> one_item = {&item}, map_entries = {&entries}, union_only = {&union_child},
                              kv_only = {&key};
    ArrowSchema list = node("+l", "list", one_item);
    ArrowSchema fixed = node("+w:3", "fixed", one_item);
    ArrowSchema map = node("+m", "map", map_entries);
    ArrowSchema of_union = node("+l", "unions", union_only);
    SchemaFixture fx;
    // The structs are copied, but their child pointers still lead to the local nodes above, so
    // those locals have to live until the import is done.
    for (ArrowSchema* s : {&list, &fixed, &map, &of_union, &uuid16, &json}) fx.children.push_back(*s);
    for (auto& c : fx.children) fx.child_ptrs.push_back(&c);
    std::vector<ArrowField> fields;
    ImportError error;
    CHECK(import_schema_fields(fx.finish(), fields, error));
    CHECK_EQ(fields.size(), size_t{6});
    // Guards the indexing below, since the failed size check above would not end the test.
    if (fields.size() == 6) {
        CHECK(fields[0].type == ArrowTypeId::List && fields[0].children.size() == 1 &&
              fields[0].children[0].type == ArrowTypeId::Int64 && fields[0].children[0].name == "item");
        CHECK(fields[1].type == ArrowTypeId::FixedSizeList && fields[1].width == 3);
        // A map has a single child, the entries struct, and the key and value fields are that
        // struct's two children. Hence the double step through children to reach the float64
        // value.
        CHECK(fields[2].type == ArrowTypeId::Map && fields[2].children[0].children.size() == 2 &&
              fields[2].children[0].children[1].type == ArrowTypeId::Float64);
        CHECK(fields[3].type == ArrowTypeId::Other);  // a child written empty would leave it out unsaid
        CHECK(fields[4].type == ArrowTypeId::Uuid);
        CHECK(fields[5].type == ArrowTypeId::Utf8);  // other extensions: their storage
    }

    // Each refused, with a message naming the field.
    ArrowSchema childless_list = node("+l", "l", none);
    // An entries struct with a key and no value, to make the map around it malformed while each
    // node taken alone is well formed.
    ArrowSchema bad_map_entries = node("+s", "entries", kv_only);
    std::vector<ArrowSchema*> bad_entries = {&bad_map_entries};
    ArrowSchema bad_map = node("+m", "m", bad_entries);
    ArrowSchema zero_width = node("+w:0", "w", one_item);
    // Builds 70 lists nested in one another around an int64 leaf, which the importer is expected
    // to refuse. Both containers are deques because each node points to the previous link vector,
    // and each link vector points to an earlier node.
    std::deque<ArrowSchema> chain;
    std::deque<std::vector<ArrowSchema*>> links;
    chain.push_back(node("l", "leaf", none));
    for (int depth = 0; depth < 70; ++depth) {
        // The link must be made before the next push, while back() is still the inner node; taken
        // afterwards, the new list would become its own child.
        links.push_back({&chain.back()});
        chain.push_back(node("+l", "deep", links.back()));
    }
    for (ArrowSchema* bad : {&childless_list, &bad_map, &zero_width, &uuid8, &chain.back()}) {
        // Each bad node gets a fixture of its own, so it is the first field and the message has to
        // speak of field 0.
        SchemaFixture one;
        one.children.push_back(*bad);
        one.child_ptrs.push_back(&one.children.back());
        std::vector<ArrowField> got;
        ImportError why;
        CHECK(!import_schema_fields(one.finish(), got, why));
        // rfind with a start position of 0 can match only at the beginning, so this is a prefix
        // test.
        CHECK(why.message.rfind("field 0 of the schema ", 0) == 0);
    }
}

TEST_CASE("arrow schema: malformed decimal formats are refused") {
    // The formats cover missing or extra parts, signs, stray characters and numbers out of range.
    // The precision limits sit one above the accepted ones in the format table: 39 for the default
    // 128 bits, 19 for 64 and 77 for 256. For 32 bits, 10 digits are refused where 9 pass.
    for (const char* format : {"d:", "d:10", "d:10,", "d:,2", "d:x,2", "d:10,2x", "d:10,2,", "d:10,2,128,1",
                               "d:0,2", "d:-1,2", "d:39,2", "d:10,2,32", "d:19,0,64", "d:77,0,256",
                               "d:+5,2", "d:99999999999,2"}) {
        SchemaFixture fx;
        fx.add("i", "ok");
        // The bad field comes second on purpose: the check for an empty field list then shows that
        // the good field read before it is not left behind.
        fx.add(format, "bad");
        std::vector<ArrowField> fields;
        ImportError error;
        // Comparing a message with an empty string is bound to fail, which makes it a way to
        // report a failure that names the case. The same form is used in the tests below.
        if (import_schema_fields(fx.finish(), fields, error))
            CHECK_EQ(std::string("accepted: ") + format, std::string());
        CHECK(fields.empty());
        CHECK(error.message.find(format) != std::string::npos);
    }
}

TEST_CASE("arrow schema: dictionary fields keep their indices and values, a null name is empty") {
    SchemaFixture fx;
    // The column's own format "C" is the type of the indices, while finish gives the shared
    // dictionary the format "i". The field must keep both apart: index type UInt8 and value type
    // Int32.
    fx.add("C", "codes", true);
    fx.add("u", nullptr);
    std::vector<ArrowField> fields;
    ImportError error;
    CHECK(import_schema_fields(fx.finish(), fields, error));
    CHECK_EQ(fields.size(), 2u);
    if (fields.size() != 2) return;
    CHECK(fields[0].type == ArrowTypeId::Dictionary);
    CHECK(fields[0].index_type == ArrowTypeId::UInt8);
    CHECK(fields[0].dictionary && fields[0].dictionary->type == ArrowTypeId::Int32);
    CHECK(fields[0].value_type() == ArrowTypeId::Int32);
    CHECK_EQ(fields[0].name, std::string("codes"));
    CHECK(fields[1].type == ArrowTypeId::Utf8);
    CHECK_EQ(fields[1].name, std::string());
}

TEST_CASE("arrow schema: dictionaries of unreadable values are Other, bad ones refused") {
    struct Case {
        const char* index;
        const char* values;
        // Gives the dictionary's values a dictionary of their own.
        bool nested;
        bool accepted;
        // Compared when the schema is accepted; for refused rows it is a filler.
        ArrowTypeId type;
    };
    const Case cases[] = {
        {"l", "tsu:UTC", false, true, ArrowTypeId::Dictionary},
        {"i", "z", false, true, ArrowTypeId::Dictionary},  // binary values, written as text
        {"i", "+ud:0", false, true, ArrowTypeId::Other},   // union values: written empty
        {"i", "u", true, true, ArrowTypeId::Other},        // a dictionary of dictionaries
        {"u", "u", false, false, ArrowTypeId::Other},      // text is no index
        {"g", "u", false, false, ArrowTypeId::Other},      // nor is a float
        {"i", "d:1", false, false, ArrowTypeId::Other},    // malformed values
    };
    for (const Case& c : cases) {
        SchemaFixture fx;
        fx.add(c.index, "x", true);
        ArrowSchema inner{};
        inner.format = "i";
        // finish comes before the value format is set, because it writes its default into
        // dict.format.
        fx.finish();
        fx.dict.format = c.values;
        if (c.nested) fx.dict.dictionary = &inner;
        std::vector<ArrowField> fields;
        ImportError error;
        const bool ok = import_schema_fields(fx.schema, fields, error);
        CHECK_EQ(std::string(c.index) + " " + c.values + (ok ? " accepted" : " refused"),
                 std::string(c.index) + " " + c.values + (c.accepted ? " accepted" : " refused"));
        // The size test keeps the index in range; when the import is refused there is no field to
        // look at.
        if (ok && fields.size() == 1) CHECK(fields[0].type == c.type);
        if (!ok) CHECK(!error.message.empty());
    }
}

TEST_CASE("arrow schema: malformed top-level schemas are refused") {
    // Each entry breaks one thing in a schema that is valid otherwise, so a refusal can be traced
    // to that change.
    const std::vector<std::pair<const char*, std::function<void(SchemaFixture&)>>> cases = {
        {"not a struct", [](SchemaFixture& f) { f.schema.format = "i"; }},
        {"null format", [](SchemaFixture& f) { f.schema.format = nullptr; }},
        {"released", [](SchemaFixture& f) { f.schema.release = nullptr; }},
        {"negative children", [](SchemaFixture& f) { f.schema.n_children = -1; }},
        {"null children list", [](SchemaFixture& f) { f.schema.children = nullptr; }},
        {"null child", [](SchemaFixture& f) { f.child_ptrs[1] = nullptr; }},
        {"child without format", [](SchemaFixture& f) { f.children[0].format = nullptr; }},
        {"dictionary without format", [](SchemaFixture& f) {
             // The field starts as a plain int32, so it first needs a dictionary before that
             // dictionary can lack its format.
             f.children[0].dictionary = &f.dict;
             f.dict.format = nullptr;
         }},
    };
    for (const auto& [name, mutate] : cases) {
        SchemaFixture fx;
        fx.add("i", "a");
        fx.add("u", "b");
        fx.finish();
        // The change is made after finish, which would otherwise restore the format, the child
        // count and the child list.
        mutate(fx);
        std::vector<ArrowField> fields;
        ImportError error;
        bool ok = import_schema_fields(fx.schema, fields, error);
        if (ok) CHECK_EQ(std::string("accepted: ") + name, std::string());
        CHECK(!error.message.empty());
        CHECK(fields.empty());
    }
}

TEST_CASE("arrow ownership: ImportedArray and ImportedSchema release exactly once") {
    ArrayRelease rel;
    ArrowArray a{};
    a.release = release_array;
    a.private_data = &rel;
    {
        // The inner scope ends the owner's life at a known point: no release may have happened
        // while it lives, and exactly one once it is gone. The counter is reached through
        // private_data, which the move carries along with the callback.
        ImportedArray owned(std::move(a));
        CHECK(a.release == nullptr);  // the source no longer owns it
        CHECK_EQ(rel.count, 0);
    }
    CHECK_EQ(rel.count, 1);
    {
        ArrowArray released{};
        // An owner of an already released struct must test for a null callback before calling it;
        // calling it unchecked would crash here.
        ImportedArray owned(std::move(released));  // nothing to release, nothing called
    }
    CHECK_EQ(rel.count, 1);

    g_schema_releases = 0;
    ArrowSchema s{};
    s.release = release_schema;
    {
        ImportedSchema owned(std::move(s));
        CHECK(s.release == nullptr);
    }
    CHECK_EQ(g_schema_releases, 1);
}

// ---- batches ------------------------------------------------------------

TEST_CASE("arrow batch: parent and child offsets are applied to every buffer") {
    SlicedBatch fx;
    RecordBatch batch;
    ImportError error;
    CHECK(fx.import(batch, error));
    CHECK_EQ(error.message, std::string());
    CHECK_EQ(batch.num_rows, 2);
    CHECK_EQ(batch.columns.size(), 3u);
    // The checks below index all three columns, so the test ends here when the count is wrong.
    if (batch.columns.size() != 3) return;

    const ArrowColumn& n = batch.columns[0];  // elements 3 and 4: 30 (null bit), 40
    CHECK(n.type == ArrowTypeId::Int32);
    CHECK_EQ(n.length, 2);
    CHECK(n.is_null(0));
    CHECK(!n.is_null(1));
    // The values pointer is expected to stand at the first visible element already. Index 1 is
    // then element 4 of the buffer, from child offset 2 plus struct offset 1 plus row 1.
    CHECK_EQ(static_cast<const int32_t*>(n.values)[1], 40);

    const ArrowColumn& s = batch.columns[1];  // elements 2 and 3: "ccc", "dddd"
    CHECK(s.type == ArrowTypeId::Utf8);
    CHECK(s.validity == nullptr);
    // From child offset 1 and struct offset 1, the visible offsets start with 3, 6 and 10. Row 0
    // is therefore bytes 3 to 6 of "abbcccdddd".
    CHECK_EQ(utf8_at(s, 0), std::string("ccc"));
    CHECK_EQ(utf8_at(s, 1), std::string("dddd"));

    const ArrowColumn& b = batch.columns[2];  // elements 1 and 2: false, true
    CHECK(!bit(b, 0));
    CHECK(bit(b, 1));

    // A successful import keeps the producer's buffers alive, since the columns point into them.
    // Nothing may be released until the batch that owns the array is replaced.
    CHECK_EQ(fx.release.count, 0);
    batch = RecordBatch{};
    CHECK_EQ(fx.release.count, 1);
    for (const auto& r : fx.child_releases) CHECK_EQ(r.count, 1);
}

TEST_CASE("arrow batch: fixed widths, large strings, unknown null counts") {
    BatchFixture fx;
    fx.add(ArrowTypeId::Int8, 3, {nullptr, fx.store(std::vector<int8_t>{-1, -2, -3})});
    // Its own offset of 1 adds to the struct offset of 1, so row 0 is element 2 with the value 3.
    // That is why this buffer holds four values where the other columns have three.
    fx.add(ArrowTypeId::UInt16, 3, {nullptr, fx.store(std::vector<uint16_t>{1, 2, 3, 4})}, 0, 1);
    fx.add(ArrowTypeId::Float64, 3, {nullptr, fx.store(std::vector<double>{0.5, 1.5, 2.5})});
    fx.add(ArrowTypeId::Timestamp, 3, {nullptr, fx.store(std::vector<int64_t>{7, 8, 9})});
    fx.add(ArrowTypeId::LargeUtf8, 3,
           {nullptr, fx.store(std::vector<int64_t>{0, 2, 2, 5}), fx.store(std::vector<char>{'x', 'y', 'a', 'b', 'c'})});
    // null_count -1 with a validity buffer: the bits decide; without one: no nulls.
    fx.add(ArrowTypeId::Int32, 3, {fx.store(std::vector<uint8_t>{bits({0, 2})}), fx.store(std::vector<int32_t>{1, 2, 3})}, -1);
    fx.add(ArrowTypeId::Int32, 3, {nullptr, fx.store(std::vector<int32_t>{1, 2, 3})}, -1);
    // A validity buffer with a zero null count is not needed for reading.
    fx.add(ArrowTypeId::Int32, 3, {fx.store(std::vector<uint8_t>{0}), fx.store(std::vector<int32_t>{1, 2, 3})}, 0);
    // Two rows from element 1 on: the first element of each column lies before the window and must
    // not show up.
    fx.finish(2, 1);
    RecordBatch batch;
    ImportError error;
    CHECK(fx.import(batch, error));
    CHECK_EQ(error.message, std::string());
    if (batch.columns.size() != 8) return;
    // Cast to int because a stream prints an int8_t as a character, which would make a failure
    // message unreadable.
    CHECK_EQ(static_cast<int>(static_cast<const int8_t*>(batch.columns[0].values)[0]), -2);
    CHECK_EQ(static_cast<int>(static_cast<const uint16_t*>(batch.columns[1].values)[0]), 3);
    CHECK_EQ(static_cast<int>(static_cast<const uint16_t*>(batch.columns[1].values)[1]), 4);
    CHECK_EQ(static_cast<const double*>(batch.columns[2].values)[0], 1.5);
    CHECK_EQ(static_cast<const int64_t*>(batch.columns[3].values)[1], int64_t{9});
    const auto* off = static_cast<const int64_t*>(batch.columns[4].values);
    // The 64-bit offsets 0, 2, 2, 5 are seen from element 1 on as 2, 2, 5. Row 0 is an empty
    // string and row 1 is "abc", which starts at byte 2 of the data.
    CHECK_EQ(off[0], int64_t{2});
    CHECK_EQ(std::string(batch.columns[4].data + off[1], static_cast<size_t>(off[2] - off[1])), std::string("abc"));
    // Validity bits 0 and 2 are set, so element 1, the first visible row, is null and element 2 is
    // not. With a null count of -1 the importer cannot skip this bitmap.
    CHECK(batch.columns[5].is_null(0));
    CHECK(!batch.columns[5].is_null(1));
    CHECK(batch.columns[6].validity == nullptr);
    CHECK(batch.columns[7].validity == nullptr);
}

TEST_CASE("arrow batch: Other columns and zero-row batches read no buffer") {
    {
        BatchFixture fx;
        // No buffers and a null buffer list: an Other column is written without its values, so the
        // importer has no reason to look at either.
        ArrowArray& other = fx.add(ArrowTypeId::Other, 4, {});
        other.buffers = nullptr;
        fx.add(ArrowTypeId::Utf8, 4, {nullptr, nullptr, nullptr});  // length 4, but the batch is empty
        // The batch has an offset of 2 and no rows, so the text column's missing offsets buffer
        // must not be touched even to find a starting point.
        fx.finish(0, 2);
        RecordBatch batch;
        ImportError error;
        CHECK(fx.import(batch, error));
        CHECK_EQ(batch.num_rows, 0);
        CHECK_EQ(batch.columns.size(), 2u);
    }
    {
        BatchFixture fx;
        // Four buffers here and none in the block above: for an Other column the number of buffers
        // is not held against it.
        fx.add(ArrowTypeId::Other, 2, {nullptr, nullptr, nullptr, nullptr});
        fx.finish(2);
        RecordBatch batch;
        ImportError error;
        CHECK(fx.import(batch, error));
        if (batch.columns.size() == 1) {
            CHECK(batch.columns[0].type == ArrowTypeId::Other);
            // The row count is still needed, since the column takes its place beside the others.
            CHECK_EQ(batch.columns[0].length, 2);
        }
    }
}

TEST_CASE("arrow batch: empty strings without a data buffer are readable") {
    BatchFixture fx;
    // All offsets are zero, so no byte is referenced and the absent data buffer is legitimate. The
    // importer has to supply some non-null pointer in its place, so that reading a string starts
    // from a valid address.
    fx.add(ArrowTypeId::Utf8, 2, {nullptr, fx.store(std::vector<int32_t>{0, 0, 0}), nullptr});
    fx.finish(2);
    RecordBatch batch;
    ImportError error;
    CHECK(fx.import(batch, error));
    if (batch.columns.size() == 1) {
        CHECK(batch.columns[0].data != nullptr);
        CHECK_EQ(utf8_at(batch.columns[0], 1), std::string());
    }
}

TEST_CASE("arrow batch: offsets past an absent data buffer are refused, inside the window or before it") {
    // A missing data buffer holds no bytes: an offset above zero points past it
    // even where every string of the window is empty.
    struct Case {
        ArrowTypeId type;
        // Held as 64-bit numbers for both types and narrowed to 32 bits when a Utf8 column is
        // built.
        std::vector<int64_t> offsets;
        // With an offset of 1, the list 0, 2, 2, 2 shows the window 2, 2, 2: two empty strings
        // that begin at byte 2 of a buffer that is not there.
        int64_t child_offset;
    };
    const Case cases[] = {
        {ArrowTypeId::Utf8, {3, 3, 3}, 0},
        {ArrowTypeId::LargeUtf8, {3, 3, 3}, 0},
        {ArrowTypeId::Utf8, {0, 2, 2, 2}, 1},  // the strings before the window had bytes
        {ArrowTypeId::LargeUtf8, {0, 2, 2, 2}, 1},
    };
    for (const Case& c : cases) {
        BatchFixture fx;
        const void* offsets = c.type == ArrowTypeId::Utf8
                                  ? fx.store(std::vector<int32_t>(c.offsets.begin(), c.offsets.end()))
                                  : fx.store(c.offsets);
        fx.add(c.type, 2 + c.child_offset, {nullptr, offsets, nullptr}, 0, c.child_offset);
        // Puts the length back to the two visible rows, because a child's length does not include
        // its offset. With offset 1 those rows use offsets 1 to 3, which the four entries cover.
        fx.children.back().length = 2;
        fx.finish(2);
        RecordBatch batch;
        ImportError error;
        CHECK(!fx.import(batch, error));
        CHECK(error.message.find("data buffer") != std::string::npos);
        CHECK_EQ(fx.release.count, 1);
    }
}

TEST_CASE("arrow batch: malformed arrays are refused and still released once") {
    // Each entry damages one member of a valid SlicedBatch. In buffer_lists the first index is the
    // column (numbers, text, booleans) and the second the buffer: 0 for validity, 1 for values or
    // offsets, 2 for text data. The children point into these lists, so a change to an entry is
    // seen by the importer.
    const std::vector<std::pair<const char*, std::function<void(SlicedBatch&)>>> cases = {
        {"missing values buffer", [](SlicedBatch& f) { f.buffer_lists[0][1] = nullptr; }},
        {"missing offsets buffer", [](SlicedBatch& f) { f.buffer_lists[1][1] = nullptr; }},
        {"missing bool bits", [](SlicedBatch& f) { f.buffer_lists[2][1] = nullptr; }},
        {"nulls without validity", [](SlicedBatch& f) { f.buffer_lists[0][0] = nullptr; }},
        {"referenced bytes without data", [](SlicedBatch& f) { f.buffer_lists[1][2] = nullptr; }},
        {"null buffers list", [](SlicedBatch& f) { f.children[0].buffers = nullptr; }},
        {"child shorter than the struct", [](SlicedBatch& f) { f.children[2].length = 2; }},
        {"child shorter, Other type", [](SlicedBatch& f) {
             // Even a column whose values are not read must be long enough: the struct offset of 1
             // plus 2 rows needs 3 elements, and this child has 2.
             f.fields[2].type = ArrowTypeId::Other;
             f.children[2].length = 2;
         }},
        {"decreasing offsets", [](SlicedBatch& f) {
             // The visible offsets 3, 6, 10 become 3, 2, 10, which would give the first string a
             // negative length. The cast is allowed because the bytes belong to the fixture's own
             // non-const storage.
             const_cast<int32_t*>(static_cast<const int32_t*>(f.buffer_lists[1][1]))[3] = 2;
         }},
        {"negative first offset", [](SlicedBatch& f) {
             // Changes the first visible offset from 3 to -1. The offsets still increase from
             // there, so a test for order alone would miss it.
             const_cast<int32_t*>(static_cast<const int32_t*>(f.buffer_lists[1][1]))[2] = -1;
         }},
        {"too few buffers", [](SlicedBatch& f) { f.children[1].n_buffers = 2; }},
        {"too many buffers", [](SlicedBatch& f) { f.children[0].n_buffers = 3; }},
        {"struct buffers", [](SlicedBatch& f) { f.array.n_buffers = 0; }},
        {"fewer children than fields", [](SlicedBatch& f) { f.array.n_children = 2; }},
        {"more children than fields", [](SlicedBatch& f) { f.fields.pop_back(); }},
        {"null child", [](SlicedBatch& f) { f.child_ptrs[1] = nullptr; }},
        {"null children list", [](SlicedBatch& f) { f.array.children = nullptr; }},
        {"released child", [](SlicedBatch& f) { f.children[0].release = nullptr; }},
        {"top-level nulls", [](SlicedBatch& f) { f.array.null_count = 1; }},
        {"top-level nulls, count unknown", [](SlicedBatch& f) {
             // Bit 1 of 0xFD is clear, and the struct offset of 1 puts element 1 inside the
             // window. The byte is static because the struct keeps a pointer to it after the
             // lambda returns.
             static const uint8_t validity[1] = {0xFD};  // row 1 (element 1) is null
             f.array.null_count = -1;
             f.struct_buffers[0] = validity;
         }},
        {"negative length", [](SlicedBatch& f) { f.array.length = -1; }},
        {"negative offset", [](SlicedBatch& f) { f.array.offset = -1; }},
        {"negative child offset", [](SlicedBatch& f) { f.children[0].offset = -3; }},
        {"invalid null count", [](SlicedBatch& f) { f.children[0].null_count = -2; }},
        {"more nulls than rows", [](SlicedBatch& f) { f.children[0].null_count = 4; }},
        {"offset + length overflows", [](SlicedBatch& f) { f.array.offset = INT64_MAX; }},
        {"child offsets overflow", [](SlicedBatch& f) { f.children[0].offset = INT64_MAX - 5; }},
    };
    for (const auto& [name, mutate] : cases) {
        SlicedBatch fx;
        // The damage is done after the constructor has called finish, so nothing overwrites it
        // before the import.
        mutate(fx);
        RecordBatch batch;
        ImportError error;
        bool ok = fx.import(batch, error);
        if (ok) CHECK_EQ(std::string("accepted: ") + name, std::string());
        if (error.message.empty()) CHECK_EQ(std::string("no message: ") + name, std::string());
        // Ownership passes to the importer even when it refuses the array: the caller's struct is
        // emptied and the one release happens inside the failed call.
        CHECK(fx.array.release == nullptr);
        if (fx.release.count != 1) CHECK_EQ(std::string("released wrongly: ") + name, std::string());
        // A refused batch must own nothing, or dropping it would release the array a second time.
        CHECK(batch.owner == nullptr);
    }
}

TEST_CASE("arrow batch: unknown top-level null count with all rows valid is accepted") {
    SlicedBatch fx;
    static const uint8_t validity[1] = {0xFD};  // only element 1 is null, before the window
    fx.array.null_count = -1;
    // Moves the window to element 2 alone, whose bit in 0xFD is set. The children need 2 + 1 = 3
    // elements, which they have. Counting nulls over the whole bitmap instead of the window would
    // refuse this batch.
    fx.array.offset = 2;
    fx.array.length = 1;
    fx.struct_buffers[0] = validity;
    RecordBatch batch;
    ImportError error;
    CHECK(fx.import(batch, error));
    CHECK_EQ(error.message, std::string());
}

TEST_CASE("arrow batch: an already released array is refused without a release call") {
    SlicedBatch fx;
    // A null callback marks a struct that somebody else has released. Its buffers may be gone, so
    // the importer must stop before reading them, and it has nothing to call.
    fx.array.release = nullptr;
    RecordBatch batch;
    ImportError error;
    CHECK(!fx.import(batch, error));
    CHECK(!error.message.empty());
    CHECK_EQ(fx.release.count, 0);
}

// ---- streams ------------------------------------------------------------

namespace {

// Hands out the arrays of its batches in order; may fail at a chosen step.
struct StreamFixture {
    // The field types match the two columns add_batch builds, int64 and text, so an unchanged
    // fixture streams without error.
    SchemaFixture schema;
    std::vector<std::unique_ptr<BatchFixture>> batches;
    // Index of the next batch to hand out, and so also the number handed out so far. A failing
    // call does not advance it.
    size_t next = 0;
    int fail_schema = 0;        // error code for get_schema
    const char* schema_format = "+s";
    // The default is larger than any real index, so no call fails unless a test sets it.
    size_t fail_at = SIZE_MAX;  // get_next call that fails
    const char* error_text = nullptr;
    // Makes the failing get_next also leave an array with a release callback in its output. The
    // tests expect the consumer to release it, although the call reported an error.
    bool give_partial_on_error = false;
    ArrayRelease partial_release;
    int stream_releases = 0;
    int last_error_calls = 0;
    ArrowArrayStream stream{};

    StreamFixture() {
        schema.add("l", "id");
        schema.add("u", "name");
        // The callbacks are lambdas without captures, since only those convert to C function
        // pointers. They find the fixture through private_data, which the moved stream struct
        // keeps.
        stream.get_schema = [](ArrowArrayStream* s, ArrowSchema* out) {
            auto* f = static_cast<StreamFixture*>(s->private_data);
            // Returns before the output is written, so the consumer receives no schema and has
            // none to release.
            if (f->fail_schema) return f->fail_schema;
            // Finished at this point and not in the constructor, so a schema_format set by the
            // test still takes effect.
            f->schema.finish(f->schema_format);
            *out = f->schema.schema;
            return 0;
        };
        stream.get_next = [](ArrowArrayStream* s, ArrowArray* out) {
            auto* f = static_cast<StreamFixture*>(s->private_data);
            // Tested before the end of the stream, against the index of the batch that would come
            // next: fail_at = 1 delivers batch 0 and then fails.
            if (f->next == f->fail_at) {
                if (f->give_partial_on_error) {
                    out->release = release_array;
                    out->private_data = &f->partial_release;
                }
                return EIO;
            }
            if (f->next == f->batches.size()) {
                // A stream ends with a success code and an array whose callback is null, which is
                // how the consumer tells the end from another batch.
                out->release = nullptr;
                return 0;
            }
            *out = f->batches[f->next]->array;
            // Completes the move: the consumer has the copy, and clearing the source leaves one
            // holder of the callback. The count still arrives in this batch's record, since
            // private_data was copied too.
            f->batches[f->next]->array.release = nullptr;
            ++f->next;
            return 0;
        };
        stream.get_last_error = [](ArrowArrayStream* s) -> const char* {
            auto* f = static_cast<StreamFixture*>(s->private_data);
            ++f->last_error_calls;
            return f->error_text;
        };
        stream.release = [](ArrowArrayStream* s) {
            auto* f = static_cast<StreamFixture*>(s->private_data);
            ++f->stream_releases;
            s->release = nullptr;
        };
        // The address of the fixture itself is stored, so a StreamFixture must not be moved or
        // copied once it is built.
        stream.private_data = this;
    }

    BatchFixture& add_batch(int64_t rows) {
        // Held by pointer because the C structs point into each BatchFixture, which must stay put
        // when the vector of batches grows.
        auto& b = *batches.emplace_back(std::make_unique<BatchFixture>());
        std::vector<int64_t> ids;
        std::vector<int32_t> offsets{0};
        std::vector<char> chars;
        // Row i has the id i * 10 and one letter as text. Three rows give 0, 10, 20 and "a", "b",
        // "c" with offsets 0, 1, 2, 3. Without rows the offsets list still holds its single zero.
        for (int64_t i = 0; i < rows; ++i) {
            ids.push_back(i * 10);
            chars.push_back(static_cast<char>('a' + i));
            offsets.push_back(static_cast<int32_t>(chars.size()));
        }
        b.add(ArrowTypeId::Int64, rows, {nullptr, b.store(ids)});
        b.add(ArrowTypeId::Utf8, rows, {nullptr, b.store(offsets), b.store(chars)});
        b.finish(rows);
        return b;
    }

    // Every array the consumer was handed has been released once; the rest untouched.
    bool handed_out_released_once() const {
        for (size_t k = 0; k < batches.size(); ++k) {
            // Batches at or after next were never given out, so the consumer has no right to
            // release them and their count must stay 0.
            int want = k < next ? 1 : 0;
            if (batches[k]->release.count != want) return false;
        }
        return true;
    }
};

}  // namespace

TEST_CASE("arrow stream: all batches in order, zero-row batches included") {
    g_schema_releases = 0;
    StreamFixture fx;
    fx.add_batch(3);
    fx.add_batch(0);
    fx.add_batch(2);
    ArrowTable table;
    ImportError error;
    // Starts as the opposite of the expected value, so the check below also fails when the import
    // leaves the flag untouched.
    bool stream_error = true;
    CHECK(import_stream(std::move(fx.stream), table, error, stream_error));
    CHECK(!stream_error);
    CHECK_EQ(fx.stream_releases, 1);
    // The callback for the schema as a whole is the one the consumer has to call. The field nodes
    // have callbacks too, and a call on them as well would raise this count above 1.
    CHECK_EQ(g_schema_releases, 1);
    CHECK_EQ(table.fields.size(), 2u);
    CHECK_EQ(table.batches.size(), 3u);
    CHECK_EQ(table.total_rows(), uint64_t{5});
    if (table.batches.size() == 3) {
        // Row 1 of the third batch. The zero-row batch before it keeps its place in the list, so
        // this one stays at index 2.
        CHECK_EQ(static_cast<const int64_t*>(table.batches[2].columns[0].values)[1], int64_t{10});
        CHECK_EQ(utf8_at(table.batches[0].columns[1], 2), std::string("c"));
    }
    CHECK_EQ(fx.batches[0]->release.count, 0);  // still owned by the table
    // Replacing the table drops its batches, and with them the arrays they own. All three have
    // been handed out by then, so each must show one release.
    table = ArrowTable{};
    CHECK(fx.handed_out_released_once());
}

TEST_CASE("arrow stream: failures release the stream and every array once") {
    struct Case {
        const char* name;
        std::function<void(StreamFixture&)> setup;
        // True when one of the stream's own callbacks reported the failure, false when the
        // importer refused what a working stream delivered.
        bool stream_error;
        const char* message;  // expected text, or nullptr for "any"
    };
    // The setups run after three batches have been added, so they can address batches 0 to 2.
    // Failing at the first, second or third step covers a consumer that holds no, one or two good
    // batches when it has to give up.
    const std::vector<Case> cases = {
        {"get_next error with text", [](StreamFixture& f) { f.fail_at = 1; f.error_text = "disk on fire"; }, true,
         "disk on fire"},
        {"get_next error without text", [](StreamFixture& f) { f.fail_at = 2; }, true, nullptr},
        {"get_next error with partial array", [](StreamFixture& f) {
             f.fail_at = 0;
             f.give_partial_on_error = true;
             f.error_text = "half done";
         }, true, "half done"},
        {"get_schema error", [](StreamFixture& f) { f.fail_schema = EINVAL; f.error_text = "no schema"; }, true,
         "no schema"},
        {"schema not a struct", [](StreamFixture& f) { f.schema_format = "i"; }, false, nullptr},
        {"batch with fewer columns", [](StreamFixture& f) { f.batches[1]->array.n_children = 1; }, false, nullptr},
        {"malformed batch", [](StreamFixture& f) { f.batches[2]->buffer_lists[1][2] = nullptr; }, false, nullptr},
    };
    for (const auto& c : cases) {
        g_schema_releases = 0;
        StreamFixture fx;
        fx.add_batch(2);
        fx.add_batch(1);
        fx.add_batch(3);
        c.setup(fx);
        ArrowTable table;
        ImportError error;
        // Set to the wrong answer beforehand, so an import that does not write the flag is caught.
        bool stream_error = !c.stream_error;
        bool ok = import_stream(std::move(fx.stream), table, error, stream_error);
        if (ok) CHECK_EQ(std::string("accepted: ") + c.name, std::string());
        if (stream_error != c.stream_error) CHECK_EQ(std::string("stream_error flag: ") + c.name, std::string());
        if (c.message) CHECK_EQ(error.message, std::string(c.message));
        else if (error.message.empty()) CHECK_EQ(std::string("no message: ") + c.name, std::string());
        // Batches read before the failure must not remain in the table, and the release check
        // below expects their arrays to be freed by now.
        CHECK(table.batches.empty());
        // When get_schema fails there was no schema to release, so the expected count is 0 there
        // and 1 elsewhere. The partial array counts in its own record because it belongs to no
        // batch. The name is compared through std::string, as two char pointers would compare
        // addresses.
        if (fx.stream_releases != 1 || !fx.handed_out_released_once() ||
            g_schema_releases != (c.name == std::string("get_schema error") ? 0 : 1) ||
            fx.partial_release.count != (fx.give_partial_on_error ? 1 : 0))
            CHECK_EQ(std::string("released wrongly: ") + c.name, std::string());
    }
}

TEST_CASE("arrow stream: a released stream is refused and left alone") {
    StreamFixture fx;
    fx.stream.release = nullptr;
    ArrowTable table;
    ImportError error;
    bool stream_error = true;
    CHECK(!import_stream(std::move(fx.stream), table, error, stream_error));
    // The stream is refused before any of its callbacks reports an error, so the fault is not
    // counted as the stream's.
    CHECK(!stream_error);
    CHECK(!error.message.empty());
    CHECK_EQ(fx.stream_releases, 0);
}

namespace {

// One 16-byte view: inline when the text fits in 12 bytes, else a reference.
std::vector<uint8_t> string_view_entry(std::string_view s, int32_t buffer, int32_t offset) {
    // Builds the 16-byte view layout: a 4-byte length, then either up to 12 bytes of text or a
    // 4-byte prefix, a buffer index and an offset. For "longer than twelve bytes" that is 24,
    // "long", the buffer and the offset. Starting from zeros keeps the bytes after a short text
    // zero.
    std::vector<uint8_t> v(16, 0);
    const int32_t length = static_cast<int32_t>(s.size());
    std::memcpy(v.data(), &length, 4);
    // Exactly 12 bytes still fit inline; buffer and offset are ignored for such texts.
    if (s.size() <= 12) {
        std::memcpy(v.data() + 4, s.data(), s.size());
    } else {
        std::memcpy(v.data() + 4, s.data(), 4);
        std::memcpy(v.data() + 8, &buffer, 4);
        std::memcpy(v.data() + 12, &offset, 4);
    }
    return v;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    // Views lie back to back in one buffer, so entry i starts at byte 16 * i.
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST_CASE("arrow batch: string views read inline and from their data buffers") {
    const std::string long_text = "longer than twelve bytes";
    BatchFixture fx;
    const void* data = fx.store(std::vector<char>(long_text.begin(), long_text.end()));
    const void* sizes = fx.store(std::vector<int64_t>{static_cast<int64_t>(long_text.size())});
    const void* views = fx.store(concat({string_view_entry("skipped", 0, 0), string_view_entry("short", 0, 0),
                                         string_view_entry(long_text, 0, 0), string_view_entry("", 0, 0)}));
    // A view column has its data buffers after the views, followed by one last buffer with the
    // 64-bit size of each of them. With one data buffer that makes four in all.
    fx.add(ArrowTypeId::Utf8View, 4, {nullptr, views, data, sizes});
    // The struct offset of 1 leaves "skipped" outside, so row 0 is "short".
    fx.finish(3, 1);
    RecordBatch batch;
    ImportError error;
    CHECK(fx.import(batch, error));
    CHECK_EQ(error.message, std::string());
    if (batch.columns.size() != 1) return;
    CHECK_EQ(std::string(view_string_at(batch.columns[0], 0)), std::string("short"));
    CHECK_EQ(std::string(view_string_at(batch.columns[0], 1)), long_text);
    CHECK_EQ(std::string(view_string_at(batch.columns[0], 2)), std::string());
    CHECK_EQ(fx.release.count, 0);
}

TEST_CASE("arrow batch: string views outside their data are refused") {
    const std::string long_text = "longer than twelve bytes";
    struct Case {
        const char* name;
        int32_t buffer;
        int32_t offset;
        // What the sizes buffer claims. The real data has 24 bytes in all cases, so the claimed
        // size is all the importer has to judge by.
        int64_t stated_size;
    };
    // All cases use the 24-byte text, because an inline text would make buffer and offset
    // meaningless. In the first one, offset 1 + 24 = 25 runs one byte past the stated 24.
    const Case cases[] = {
        {"past the stated size", 0, 1, static_cast<int64_t>(long_text.size())},
        {"buffer index out of range", 1, 0, static_cast<int64_t>(long_text.size())},
        {"negative buffer index", -1, 0, static_cast<int64_t>(long_text.size())},
        {"negative offset", 0, -4, static_cast<int64_t>(long_text.size())},
        {"buffer smaller than the string", 0, 0, 3},
    };
    for (const auto& c : cases) {
        BatchFixture fx;
        const void* data = fx.store(std::vector<char>(long_text.begin(), long_text.end()));
        const void* sizes = fx.store(std::vector<int64_t>{c.stated_size});
        const void* views = fx.store(string_view_entry(long_text, c.buffer, c.offset));
        fx.add(ArrowTypeId::Utf8View, 1, {nullptr, views, data, sizes});
        fx.finish(1);
        RecordBatch batch;
        ImportError error;
        // Reports directly, with the case's name as the message, since a plain CHECK would print
        // the same expression for all cases.
        if (fx.import(batch, error)) native_test::record_failure(__FILE__, __LINE__, c.name);
        CHECK_EQ(fx.release.count, 1);
    }
}

// ---- dictionaries -------------------------------------------------------

namespace {

// A batch of one dictionary-encoded text column: int16 indices over the
// words "zero", null, "two", "three", seen through the dictionary's offset of 1.
struct DictionaryBatch : BatchFixture {
    // The column refers to this member by address. BatchFixture deletes its copy constructor,
    // which keeps the object where it was built.
    ArrowArray dictionary{};
    std::vector<const void*> dictionary_buffers;

    explicit DictionaryBatch(std::vector<int16_t> indices, uint8_t index_validity = 0xFF, int64_t index_nulls = 0) {
        // Offsets 0, 4, 8, 8, 11, 16 cut the text into "skip", "zero", an empty entry, "two" and
        // "three". Bit 2 of the validity byte is clear, which makes the empty entry null. The
        // offset of 1 hides "skip", so index 0 means "zero" and index 3 means "three".
        dictionary_buffers = {store(std::vector<uint8_t>{bits({0, 1, 3, 4})}),
                              store(std::vector<int32_t>{0, 4, 8, 8, 11, 16}), store(text("skipzerotwothree"))};
        dictionary.length = 4;
        dictionary.offset = 1;
        dictionary.null_count = 1;
        dictionary.n_buffers = 3;
        dictionary.buffers = dictionary_buffers.data();
        dictionary.release = release_array;  // released by its column's producer, never by us
        const int64_t n = static_cast<int64_t>(indices.size());
        // One validity byte covers at most eight rows, so longer index lists would need more. By
        // default all bits are set and no nulls are declared.
        ArrowArray& column = add(ArrowTypeId::Dictionary, n,
                                 {store(std::vector<uint8_t>{index_validity}), store(indices)}, index_nulls);
        column.dictionary = &dictionary;
        ArrowField values;
        values.type = ArrowTypeId::Utf8;
        // add fills in the type and the name alone, so the index type and the value field have to
        // be set on the new field afterwards.
        fields.back().index_type = ArrowTypeId::Int16;
        fields.back().dictionary = std::make_shared<ArrowField>(values);
        finish(n);
    }
};

std::string word(const ArrowColumn& c, int64_t i) {
    // A row can be null in two ways, through its index or through the value it points to. The
    // index is tested first, because a null row may hold an arbitrary number that must not be used
    // as a position.
    if (c.is_null(i)) return "(null index)";
    const int64_t at = dictionary_index(c, i);
    if (c.dictionary->is_null(at)) return "(null value)";
    return std::string(text_at(*c.dictionary, at));
}

}  // namespace

TEST_CASE("arrow batch: dictionary columns read their values through the indices") {
    // The index at row 2 is null and holds a value far outside the dictionary.
    DictionaryBatch fx({3, 0, 9999, 1, 2}, bits({0, 1, 3, 4}), 1);
    RecordBatch batch;
    ImportError error;
    CHECK(fx.import(batch, error));
    CHECK_EQ(error.message, std::string());
    if (batch.columns.size() != 1) return;
    const ArrowColumn& c = batch.columns[0];
    CHECK(c.type == ArrowTypeId::Dictionary);
    // The length is that of the visible dictionary, without the entry hidden by its offset.
    // Indices are checked against this 4.
    CHECK(c.dictionary && c.dictionary->length == 4);
    std::string all;
    // Joins all rows into one string, so a single comparison shows which rows went wrong. Index 1
    // gives "(null value)", while row 2 stops at its null index and does not look up 9999.
    for (int64_t i = 0; i < 5; ++i) all += word(c, i) + ";";
    CHECK_EQ(all, std::string("three;zero;(null index);(null value);two;"));
}

TEST_CASE("arrow batch: malformed dictionaries are refused and released once") {
    // Each entry holds a name, the indices, a change to a valid batch and a piece of the expected
    // message. Valid indices run from 0 to 3, so 4 is the first one past the end.
    const std::vector<std::tuple<const char*, std::vector<int16_t>, std::function<void(DictionaryBatch&)>, const char*>>
        cases = {
            {"index past the end", {0, 4}, [](DictionaryBatch&) {}, "dictionary index 4 at row 1, outside its dictionary of 4 values"},
            {"negative index", {-1}, [](DictionaryBatch&) {}, "dictionary index -1 at row 0"},
            {"no dictionary", {0}, [](DictionaryBatch& f) { f.children[0].dictionary = nullptr; }, "has no dictionary"},
            {"released dictionary", {0}, [](DictionaryBatch& f) { f.dictionary.release = nullptr; }, "already been released"},
            {"dictionary too short for its offset", {0}, [](DictionaryBatch& f) { f.dictionary.offset = INT64_MAX; }, "overflows"},
            {"dictionary offsets decreasing", {0},
             [](DictionaryBatch& f) { const_cast<int32_t*>(static_cast<const int32_t*>(f.dictionary_buffers[1]))[3] = 1; },
             "decreasing string offsets"},
            {"dictionary without offsets", {0}, [](DictionaryBatch& f) { f.dictionary_buffers[1] = nullptr; }, "no values buffer"},
            {"dictionary nulls without validity", {0}, [](DictionaryBatch& f) { f.dictionary_buffers[0] = nullptr; }, "no validity buffer"},
            {"dictionary buffer count", {0}, [](DictionaryBatch& f) { f.dictionary.n_buffers = 2; }, "buffers"},
            {"indices missing", {0}, [](DictionaryBatch& f) { f.buffer_lists[0][1] = nullptr; }, "no values buffer"},
        };
    for (const auto& [name, indices, mutate, message] : cases) {
        // The validity argument is left at its default, so each index counts as present and must
        // be checked.
        DictionaryBatch fx(indices);
        mutate(fx);
        RecordBatch batch;
        ImportError error;
        if (fx.import(batch, error)) CHECK_EQ(std::string("accepted: ") + name, std::string());
        // Only a piece of the message is required. On a mismatch the comparison prints the whole
        // message beside the expected piece.
        if (error.message.find(message) == std::string::npos)
            CHECK_EQ(std::string(name) + ": " + error.message, std::string(name) + ": ..." + message + "...");
        // Counts the release of the batch as a whole. The dictionary has a record of its own only
        // if a test gives it one, so it is not part of this number.
        CHECK_EQ(fx.release.count, 1);
        CHECK(batch.owner == nullptr);
    }
}

TEST_CASE("arrow batch: a zero-row dictionary batch needs no buffers") {
    BatchFixture fx;
    ArrowArray& column = fx.add(ArrowTypeId::Dictionary, 0, {nullptr, nullptr});
    // With rows this would be refused, as the "no dictionary" case above shows. An empty batch has
    // no index to resolve, so the missing array does no harm.
    column.dictionary = nullptr;  // nothing will be read
    ArrowField values;
    values.type = ArrowTypeId::Date32;
    fx.fields.back().index_type = ArrowTypeId::UInt8;
    fx.fields.back().dictionary = std::make_shared<ArrowField>(values);
    fx.finish(0);
    RecordBatch batch;
    ImportError error;
    CHECK(fx.import(batch, error));
    if (batch.columns.size() == 1) {
        // The column must still have a dictionary of the declared value type, so code that asks
        // for that type works on an empty batch as on any other.
        CHECK(batch.columns[0].dictionary != nullptr);
        CHECK(batch.columns[0].dictionary->type == ArrowTypeId::Date32);
    }
}
