/*
 * Builds Arrow C Data schemas and struct arrays from fuzz bytes, well formed for the main part and
 * wrong now and then, to be fed to an importer. A tree of field plans is drawn first; the schema
 * and the arrays are then both made from it, so they describe the same types unless a deviation is
 * drawn. The format text alone decides how large each buffer is. Each top-level struct owns one
 * arena with all the memory below it, and its release callback deletes that arena. Every choice
 * comes from one provider, so the order of the draws is part of what an input means.
 */
#include "arrow_producer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace fuzz {

// Does not return: the abort is what makes the fuzzer record the input.
void fail(const char* what) {
    std::fprintf(stderr, "fuzz target finding: %s\n", what);
    std::abort();
}

namespace {

// Every format the C Data interface defines, a few it does not, and
// malformed decimals; raw fuzz bytes add the rest.
constexpr const char* kFormats[] = {
    "n", "b", "c", "C", "s", "S", "i", "I", "l", "L", "e", "f", "g", "z", "Z", "vz", "u", "U", "vu",
    "d:5,2", "d:38,10", "d:9,3,32", "d:18,4,64", "d:38,38,128", "d:76,20,256", "d:1,-307,256",
    "d:76,-232,256", "d:1,308,32", "d:10,2,512", "d:0,1", "d:39,1", "d:10,2,32", "d:5", "d:5,",
    "d:5,2,", "d:,2", "d:x", "d:5,2,8,1", "d:2147483648,1", "d:5,2,128", "d:3,400", "d:9,-400,32",
    "w:16", "w:3", "tdD", "tdm", "tts", "ttm", "ttu", "ttn", "tss:", "tsm:", "tsu:UTC",
    "tsn:Europe/Paris", "tss:+07:30", "tDs", "tDm", "tDu", "tDn", "tiM", "tiD", "tin", "+l", "+L",
    "+w:2", "+s", "+m", "+ud:0,1", "+us:0,1", "+r", "+vl", "+vL", "x", "", "ts", "tsx:", "dd:1,1",
};

// The last four are not integer types, so a dictionary may also arrive with indices that the
// interface does not allow.
constexpr const char* kIndexFormats[] = {"c", "C", "s", "S", "i", "I", "l", "L", "f", "u", "b", "vu"};

// How the producer lays out an array of a format: its own reading of the
// format, as strict as the interface, so that it never lays out fewer bytes
// than an importer that accepts the format may read.
enum class Shape { Bits, Fixed, Offsets32, Offsets64, Views, List32, List64, FixedList, Struct, Opaque };

// The default is Opaque, so a format that no rule recognises falls into that shape by itself.
struct Layout {
    Shape shape = Shape::Opaque;
    int64_t width = 0;  // Fixed: bytes per value; FixedList: elements per value
};

// [-]digits, nothing else; false otherwise.
bool plain_number(std::string_view s, int64_t& v) {
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    // The limit of 12 digits keeps v far from overflowing. It applies after the sign is removed,
    // and a lone "-" is refused as empty.
    if (s.empty() || s.size() > 12) return false;
    v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    return true;
}

// Takes the text after "d:", which is precision, scale and an optional bit width. "5,2" has no
// width and means 128 bits, 16 bytes; "9,3,32" gives 4 bytes. Precision and scale must be numbers,
// but their range is not checked, as it does not change the size.
Layout decimal_layout(std::string_view rest) {
    std::vector<std::string_view> parts;
    // Empty parts are kept, so "5," splits into "5" and "", and the empty one then fails as a
    // number.
    for (size_t at = 0;;) {
        size_t comma = rest.find(',', at);
        parts.push_back(rest.substr(at, comma == std::string_view::npos ? rest.npos : comma - at));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    int64_t n[3];
    // Must come before the loop, since n has room for only three numbers.
    if (parts.size() < 2 || parts.size() > 3) return {};
    for (size_t k = 0; k < parts.size(); ++k)
        if (!plain_number(parts[k], n[k])) return {};
    if (parts.size() == 2) return {Shape::Fixed, 16};
    if (n[2] == 32 || n[2] == 64 || n[2] == 128 || n[2] == 256) return {Shape::Fixed, n[2] / 8};
    return {};
}

Layout layout_of(std::string_view f) {
    if (f == "b") return {Shape::Bits, 0};
    if (f == "c" || f == "C") return {Shape::Fixed, 1};
    if (f == "s" || f == "S" || f == "e") return {Shape::Fixed, 2};
    if (f == "i" || f == "I" || f == "f" || f == "tdD" || f == "tts" || f == "ttm") return {Shape::Fixed, 4};
    if (f == "l" || f == "L" || f == "g" || f == "tdm" || f == "ttu" || f == "ttn" || f == "tDs" ||
        f == "tDm" || f == "tDu" || f == "tDn")
        return {Shape::Fixed, 8};
    // What follows the colon is a time zone and does not affect the layout, so it is not examined.
    // Without the colon, "tss" matches nothing and becomes Opaque.
    if (f.starts_with("tss:") || f.starts_with("tsm:") || f.starts_with("tsu:") || f.starts_with("tsn:"))
        return {Shape::Fixed, 8};
    if (f == "tiM") return {Shape::Fixed, 4};
    if (f == "tiD") return {Shape::Fixed, 8};
    if (f == "tin") return {Shape::Fixed, 16};
    int64_t n = 0;
    // The width can have up to 12 digits here; fill() is what limits how much memory it leads to.
    if (f.starts_with("w:") && plain_number(f.substr(2), n) && n >= 0) return {Shape::Fixed, n};
    if (f.starts_with("+w:") && plain_number(f.substr(3), n) && n >= 0) return {Shape::FixedList, n};
    // A map is laid out as a list with 32-bit offsets, whose one child is the struct of entries.
    if (f == "+l" || f == "+m") return {Shape::List32, 0};
    if (f == "+L") return {Shape::List64, 0};
    if (f == "+s") return {Shape::Struct, 0};
    if (f == "u" || f == "z") return {Shape::Offsets32, 0};
    if (f == "U" || f == "Z") return {Shape::Offsets64, 0};
    if (f == "vu" || f == "vz") return {Shape::Views, 0};
    if (f.starts_with("d:")) return decimal_layout(f.substr(2));
    // Null, union, run-end encoded and list-view formats end here as well as unknown ones, and get
    // arbitrary small buffers.
    return {};
}

// A format travels as a C string: a random one is cut at its first NUL, so the
// producer lays out the same type the importer reads.
std::string pick_format(FuzzedDataProvider& in, const char* const* table, size_t count) {
    if (rarely(in, 15)) {
        std::string format = in.ConsumeRandomLengthString(24);
        format.resize(std::strlen(format.c_str()));
        return format;
    }
    return table[in.ConsumeIntegralInRange<size_t>(0, count - 1)];
}

// Everything one top-level struct (schema or array) owns; its release deletes it.
struct Arena {
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::vector<std::unique_ptr<const void*[]>> buffer_lists;
    std::vector<std::unique_ptr<ArrowArray>> arrays;
    std::vector<std::unique_ptr<ArrowArray*[]>> array_lists;
    std::vector<std::unique_ptr<ArrowSchema>> schemas;
    std::vector<std::unique_ptr<ArrowSchema*[]>> schema_lists;
    // Each string has its own heap object because a short string keeps its characters inside
    // itself: in a plain vector of strings, growth would move them and leave earlier c_str()
    // pointers dangling.
    std::vector<std::unique_ptr<std::string>> texts;

    // make_unique also zeroes the block. filled() and views() count on that for the bytes they do
    // not write.
    uint8_t* block(size_t n) {
        blocks.push_back(std::make_unique<uint8_t[]>(n));  // exactly n: ASan guards the end
        return blocks.back().get();
    }
    const char* text(std::string s) {
        texts.push_back(std::make_unique<std::string>(std::move(s)));
        return texts.back()->c_str();
    }
};

// Children and dictionaries are released with their parent; their own
// callback only marks them, as the interface allows.
void mark_array_released(ArrowArray* a) { a->release = nullptr; }
void mark_schema_released(ArrowSchema* s) { s->release = nullptr; }

// The arena holds the buffers, children and dictionaries, so one delete frees them all. The struct
// itself belongs to the caller, which is why its release pointer can still be cleared after the
// delete.
void release_array(ArrowArray* a) {
    if (!a->release) fail("release called on a released array");
    delete static_cast<Arena*>(a->private_data);
    a->release = nullptr;
}

void release_schema(ArrowSchema* s) {
    if (!s->release) fail("release called on a released schema");
    delete static_cast<Arena*>(s->private_data);
    s->release = nullptr;
}

// ----- schemas -----

ArrowSchema* new_schema(Arena& arena, const char* format, const char* name) {
    arena.schemas.push_back(std::make_unique<ArrowSchema>());
    ArrowSchema* s = arena.schemas.back().get();
    *s = ArrowSchema{};
    // Both pointers are stored as they are, so the texts must live in the arena or be literals.
    s->format = format;
    s->name = name;
    s->flags = ARROW_FLAG_NULLABLE;
    s->release = mark_schema_released;
    return s;
}

// ----- arrays -----

struct Builder {
    FuzzedDataProvider& in;
    Arena& arena;

    // A block of n bytes holding fuzz bytes, the rest zero.
    uint8_t* filled(size_t n) {
        // ConsumeBytes may return fewer than n bytes, or none at the end of the input, in which
        // case the copy is skipped. Even n = 0 yields a non-null pointer.
        uint8_t* p = arena.block(n);
        std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(n);
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }

    // Null or a block of `bytes`, mostly the latter.
    uint8_t* maybe(size_t bytes) { return rarely(in, 7) ? nullptr : filled(bytes); }

    ArrowArray* new_array() {
        arena.arrays.push_back(std::make_unique<ArrowArray>());
        ArrowArray* a = arena.arrays.back().get();
        *a = ArrowArray{};
        a->release = mark_array_released;
        return a;
    }

    const void** buffer_list(size_t n) {
        arena.buffer_lists.push_back(std::make_unique<const void*[]>(n));
        return arena.buffer_lists.back().get();
    }

    // Draws 0, -1 (the interface's "not computed"), any number up to the length, or the true
    // count; the third may contradict the bitmap.
    int64_t null_count(const uint8_t* validity, int64_t offset, int64_t length) {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: return 0;
            case 1: return -1;
            case 2: return in.ConsumeIntegralInRange<int64_t>(0, length);
            default: {
                if (!validity) return 0;
                int64_t unset = 0;
                // Validity bits run from the lowest bit of each byte, and a clear bit is a null:
                // slot 10 is bit 2 of byte 1. Counting starts at the array's offset, because
                // earlier slots are outside its window.
                for (int64_t i = offset; i < offset + length; ++i) unset += !((validity[i >> 3] >> (i & 7)) & 1);
                return unset;
            }
        }
    }

    // `count + 1` offsets, mostly from a small start and never decreasing;
    // now and then negative or decreasing. Returns the largest.
    template <class Offset>
    Offset offset_values(std::vector<const void*>& buffers, int64_t count) {
        auto* values = reinterpret_cast<Offset*>(arena.block(static_cast<size_t>(count + 1) * sizeof(Offset)));
        const bool monotonic = !rarely(in, 5);
        Offset at = rarely(in, 9)
                        ? static_cast<Offset>(in.PickValueInArray<int64_t>({-1, -7, std::numeric_limits<Offset>::min()}))
                        : in.ConsumeIntegralInRange<Offset>(0, 24);
        // Starting from 0 keeps the result usable as a size even when every offset is negative.
        Offset largest = 0;
        for (int64_t i = 0; i <= count; ++i) {
            values[i] = at;
            largest = std::max(largest, at);
            Offset next;
            // If a step would overflow, the offset stays where it is. That happens when the start
            // is the type's minimum and the step is -3, for example.
            if (!__builtin_add_overflow(at, in.ConsumeIntegralInRange<int>(monotonic ? 0 : -3, 9), &next)) at = next;
        }
        buffers.push_back(values);
        return largest;
    }

    template <class Offset>
    void offsets(std::vector<const void*>& buffers, int64_t count) {
        const Offset largest = offset_values<Offset>(buffers, count);
        // The data reaches as far as the largest offset, as an honest producer's
        // does; or it is left out, and then holds nothing.
        const bool absent = largest == 0 ? in.ConsumeBool() : rarely(in, 15);
        buffers.push_back(absent ? nullptr : filled(static_cast<size_t>(largest)));
    }

    // Each view is 16 bytes with the length in the first four. Up to 12 bytes of text follow
    // directly at byte 4; a longer text has a buffer index at byte 8 and an offset at byte 12.
    void views(std::vector<const void*>& buffers, int64_t count) {
        const int data_buffers = in.ConsumeIntegralInRange<int>(0, 3);
        std::vector<int64_t> sizes(static_cast<size_t>(data_buffers));
        std::vector<const void*> data(static_cast<size_t>(data_buffers));
        for (int k = 0; k < data_buffers; ++k) {
            sizes[k] = in.ConsumeIntegralInRange<int64_t>(0, 64);
            // The size is kept even when the buffer is left out, so a null buffer can claim to
            // hold bytes.
            data[k] = rarely(in, 9) ? nullptr : filled(static_cast<size_t>(sizes[k]));
        }
        uint8_t* v = arena.block(static_cast<size_t>(count) * 16);
        for (int64_t i = 0; i < count; ++i) {
            uint8_t* view = v + 16 * i;
            int32_t length;
            if (in.ConsumeBool()) {
                length = in.ConsumeIntegralInRange<int32_t>(0, 12);
                std::vector<uint8_t> inline_bytes = in.ConsumeBytes<uint8_t>(static_cast<size_t>(length));
                if (!inline_bytes.empty()) std::memcpy(view + 4, inline_bytes.data(), inline_bytes.size());
            } else {
                // Lengths up to 70 and offsets up to 60 against buffers of at most 64 bytes make
                // many views run past their buffer, which the importer has to notice.
                length = rarely(in, 15) ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(13, 70);
                // Both ends of the range are invalid: with two buffers it draws -1 to 2, and only
                // 0 and 1 exist.
                const int32_t buffer = in.ConsumeIntegralInRange<int32_t>(-1, data_buffers);
                const int32_t offset = rarely(in, 15)
                                           ? in.ConsumeIntegral<int32_t>()
                                           : in.ConsumeIntegralInRange<int32_t>(0, 60);
                std::memcpy(view + 8, &buffer, 4);
                std::memcpy(view + 12, &offset, 4);
            }
            std::memcpy(view, &length, 4);
        }
        // The order is fixed by the interface: the views first, then the data buffers, and the
        // list of their sizes last.
        buffers.push_back(v);
        for (const void* d : data) buffers.push_back(d);
        auto* size_block = reinterpret_cast<int64_t*>(arena.block(sizes.size() * sizeof(int64_t)));
        std::copy(sizes.begin(), sizes.end(), size_block);
        buffers.push_back(rarely(in, 9) ? nullptr : size_block);
    }

    ArrowArray** child_list(size_t n) {
        arena.array_lists.push_back(std::make_unique<ArrowArray*[]>(std::max<size_t>(n, 1)));
        return arena.array_lists.back().get();
    }

    // The children of a nested array: each covers `elements` elements from
    // its own offset, mostly exactly, a little short sometimes.
    void nested_children(ArrowArray& a, const FieldPlan& plan, int64_t elements, int depth) {
        size_t count = plan.children.size();
        // A count that differs from the plan contradicts the schema. Children past the planned
        // ones are filled as 32-bit integers.
        if (rarely(in, 23)) count = in.ConsumeIntegralInRange<size_t>(0, 3);
        a.children = child_list(count);
        a.n_children = static_cast<int64_t>(count);
        for (size_t k = 0; k < count; ++k) {
            a.children[k] = new_array();
            const int64_t length = std::max<int64_t>(0, elements - (rarely(in, 15) ? 1 : 0));
            const FieldPlan fallback{.format = "i"};
            fill_field(*a.children[k], k < plan.children.size() ? plan.children[k] : fallback,
                       in.ConsumeIntegralInRange<int64_t>(0, 3), length, depth + 1);
        }
    }

    // Fills `a` as an array of `length` values from `offset` laid out as `plan` asks.
    void fill(ArrowArray& a, const FieldPlan& plan, int64_t offset, int64_t length, int depth) {
        a.offset = offset;
        a.length = length;
        // Offsets count slots from the start of the buffers, so buffers must cover offset +
        // length, not just length. Offset 3 and length 6 need 9 slots, and so 2 bytes of validity.
        const int64_t end = offset + length;
        const Layout layout = layout_of(plan.format);
        std::vector<const void*> buffers;
        const uint8_t* validity = maybe(static_cast<size_t>((end + 7) / 8));
        buffers.push_back(validity);
        switch (layout.shape) {
            case Shape::Bits: buffers.push_back(maybe(static_cast<size_t>((end + 7) / 8))); break;
            case Shape::Fixed:
                // Widths past any real one get no values: the importer must then refuse any rows.
                buffers.push_back(layout.width > 4096 ? nullptr : maybe(static_cast<size_t>(end * layout.width)));
                break;
            case Shape::Offsets32: offsets<int32_t>(buffers, end); break;
            case Shape::Offsets64: offsets<int64_t>(buffers, end); break;
            case Shape::Views: views(buffers, end); break;
            // offset_values adds the offsets buffer and returns the largest offset, which is the
            // number of elements the child has to supply.
            case Shape::List32: nested_children(a, plan, offset_values<int32_t>(buffers, end), depth); break;
            case Shape::List64: nested_children(a, plan, offset_values<int64_t>(buffers, end), depth); break;
            case Shape::FixedList:
                // Past a few thousand elements (wide or nested fixed-size lists) the
                // children stay empty, so that the importer must refuse any rows.
                nested_children(a, plan, layout.width > 64 || end * layout.width > 4096 ? 0 : end * layout.width,
                                depth);
                break;
            case Shape::Struct: nested_children(a, plan, end, depth); break;
            case Shape::Opaque: {
                buffers.resize(static_cast<size_t>(in.ConsumeIntegralInRange<int>(0, 3)));
                // This also replaces the validity buffer added above. `validity` still points into
                // the arena, so counting its nulls afterwards reads live memory.
                for (auto& b : buffers) b = maybe(in.ConsumeIntegralInRange<size_t>(0, 16));
                // Opaque children choose their own random formats, which may be opaque again; the
                // depth limit ends that recursion.
                const int children = depth < 2 ? in.ConsumeIntegralInRange<int>(0, 2) : 0;
                if (children > 0) {
                    a.children = child_list(static_cast<size_t>(children));
                    a.n_children = children;
                    for (int k = 0; k < children; ++k) {
                        a.children[k] = new_array();
                        const FieldPlan random{.format = pick_format(in, kFormats, std::size(kFormats))};
                        fill(*a.children[k], random, 0, in.ConsumeIntegralInRange<int64_t>(0, 4), depth + 1);
                    }
                }
                break;
            }
        }
        a.null_count = null_count(validity, offset, length);
        // A wrong count of buffers, now and then; never more for views, whose
        // last buffer the importer takes for the sizes of the others.
        size_t count = buffers.size();
        if (layout.shape != Shape::Opaque && rarely(in, 15))
            count = in.ConsumeIntegralInRange<size_t>(0, layout.shape == Shape::Views ? 2 : 4);
        const void** list = buffer_list(std::max<size_t>(count, 1));
        // Slots beyond the buffers really built get a small block of their own, so the list holds
        // no uninitialised pointers.
        for (size_t k = 0; k < count; ++k) list[k] = k < buffers.size() ? buffers[k] : filled(8);
        a.n_buffers = static_cast<int64_t>(count);
        a.buffers = count == 0 && in.ConsumeBool() ? nullptr : list;
    }

    // A dictionary-encoded array: indices of `index_format`, values of `value_format`.
    void fill_dictionary(ArrowArray& a, const FieldPlan& field, int64_t offset, int64_t length, int depth) {
        ArrowArray* values = new_array();
        const int64_t dictionary_length = in.ConsumeIntegralInRange<int64_t>(0, 12);
        fill(*values, FieldPlan{.format = field.value_format}, in.ConsumeIntegralInRange<int64_t>(0, 3),
             dictionary_length, depth + 1);
        // The indices are first laid out like any other array, then overwritten below with values
        // chosen to fit the dictionary.
        fill(a, FieldPlan{.format = field.format}, offset, length, depth + 1);
        // Indices mostly inside the dictionary, some just outside it.
        const Layout index = layout_of(field.format);
        // fill() may have left the values out, reported fewer buffers, or had an index format
        // without fixed-width values; then there is nothing to overwrite.
        if (index.shape == Shape::Fixed && a.n_buffers >= 2 && a.buffers && a.buffers[1]) {
            auto* bytes = static_cast<uint8_t*>(const_cast<void*>(a.buffers[1]));
            for (int64_t i = 0; i < offset + length; ++i) {
                // Both ends lie outside the dictionary: with 5 entries the draw is -1 to 5, while
                // 0 to 4 are valid.
                const int64_t v = rarely(in, 15)
                                      ? in.ConsumeIntegral<int64_t>()
                                      : in.ConsumeIntegralInRange<int64_t>(-1, dictionary_length);
                // Copies only as many bytes as the index type has, the low ones on a little-endian
                // machine. With one byte, -1 is stored as 0xFF and reads as 255 in an unsigned
                // type.
                std::memcpy(bytes + i * index.width, &v, static_cast<size_t>(std::min<int64_t>(index.width, 8)));
            }
        }
        // Now and then the array lacks the dictionary its schema announces. The values stay in the
        // arena either way and are freed with it.
        a.dictionary = rarely(in, 15) ? nullptr : values;
    }

    void fill_field(ArrowArray& a, const FieldPlan& field, int64_t offset, int64_t length, int depth) {
        if (field.dictionary)
            fill_dictionary(a, field, offset, length, depth);
        else
            fill(a, field, offset, length, depth);
    }

    // Values the importer must refuse, on an array it checks.
    bool spoil(ArrowArray& a) {
        // The return value tells whether the array was damaged, so produce_array knows that a
        // refusal is due.
        if (!rarely(in, 23)) return false;
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
            case 0: a.length = -1 - in.ConsumeIntegralInRange<int64_t>(0, 5); break;
            case 1: a.offset = in.ConsumeBool() ? -1 : std::numeric_limits<int64_t>::min(); break;
            // Starts at -2 because -1 is legal and means that the nulls were not counted.
            case 2: a.null_count = -2 - in.ConsumeIntegralInRange<int64_t>(0, 5); break;
            case 3: a.null_count = a.length + 1; break;
            case 4:
                a.length = 1 + in.ConsumeIntegralInRange<int64_t>(0, 5);
                // Each number is valid alone, but their sum is one past the largest int64: length
                // 3 gives offset max - 2, and adding them overflows.
                a.offset = std::numeric_limits<int64_t>::max() - a.length + 1;
                break;
            default: a.release = nullptr; break;
        }
        return true;
    }
};

// A field of `format`, with the children a nested format takes (now and then
// one too many or too few, which the schema importer must refuse).
FieldPlan plan_field(FuzzedDataProvider& in, int depth) {
    FieldPlan f;
    f.name = in.ConsumeRandomLengthString(8);
    // A dictionary field returns early with no child plans, so a nested value format gets a schema
    // without children.
    f.dictionary = rarely(in, 4);
    if (f.dictionary) {
        f.format = pick_format(in, kIndexFormats, std::size(kIndexFormats));
        f.value_format = pick_format(in, kFormats, std::size(kFormats));
        return f;
    }
    f.format = pick_format(in, kFormats, std::size(kFormats));
    f.uuid = f.format == "w:16" && in.ConsumeBool();
    const Shape shape = layout_of(f.format).shape;
    // Ends the recursion; a nested format this deep simply has no children in its plan.
    if (depth >= 3) return f;
    size_t children = 0;
    if (f.format == "+m") {
        FieldPlan entries{.name = "entries", .format = "+s"};
        // The entries struct is a level of its own, so key and value are two levels down.
        // `children` stays 0 for a map, and the odd extra draw below adds fields beside the
        // entries.
        entries.children.push_back(plan_field(in, depth + 2));
        entries.children.push_back(plan_field(in, depth + 2));
        f.children.push_back(std::move(entries));
    } else if (shape == Shape::Struct) {
        children = in.ConsumeIntegralInRange<size_t>(0, 3);
    } else if (shape == Shape::List32 || shape == Shape::List64 || shape == Shape::FixedList) {
        children = 1;
    }
    if (rarely(in, 31)) children = in.ConsumeIntegralInRange<size_t>(0, 2);
    for (size_t k = 0; k < children; ++k) f.children.push_back(plan_field(in, depth + 1));
    return f;
}

// The metadata that marks a field as a UUID: one key and its value, each
// preceded by its length, after the count of pairs.
std::string uuid_metadata() {
    // The result contains zero bytes. It has to be kept as a std::string of known length, and
    // readers must follow the counts: 4 for the pairs, then 4 + 20 and 4 + 10, 42 bytes in all.
    std::string m;
    auto put = [&m](std::string_view text) {
        const auto n = static_cast<int32_t>(text.size());
        m.append(reinterpret_cast<const char*>(&n), 4);
        m.append(text);
    };
    const int32_t pairs = 1;
    m.append(reinterpret_cast<const char*>(&pairs), 4);
    put("ARROW:extension:name");
    put("arrow.uuid");
    return m;
}

ArrowSchema* field_schema(Arena& arena, const FieldPlan& f) {
    ArrowSchema* s = new_schema(arena, arena.text(f.format), arena.text(f.name));
    // Format f is that of the indices; the type of the values goes on the attached schema, which
    // has no name.
    if (f.dictionary) s->dictionary = new_schema(arena, arena.text(f.value_format), nullptr);
    if (f.uuid) s->metadata = arena.text(uuid_metadata());
    if (!f.children.empty()) {
        arena.schema_lists.push_back(std::make_unique<ArrowSchema*[]>(f.children.size()));
        s->children = arena.schema_lists.back().get();
        s->n_children = static_cast<int64_t>(f.children.size());
        for (size_t k = 0; k < f.children.size(); ++k) s->children[k] = field_schema(arena, f.children[k]);
    }
    return s;
}

}  // namespace

// An empty plan is possible and gives a table without columns.
std::vector<FieldPlan> plan_fields(FuzzedDataProvider& in) {
    std::vector<FieldPlan> fields(in.ConsumeIntegralInRange<size_t>(0, 4));
    for (auto& f : fields) f = plan_field(in, 0);
    return fields;
}

// `out` is overwritten without being released, so it must not own anything when passed in.
void produce_schema(const std::vector<FieldPlan>& fields, ArrowSchema& out) {
    auto* arena = new Arena;
    out = ArrowSchema{};
    out.format = "+s";
    out.name = "";
    out.n_children = static_cast<int64_t>(fields.size());
    // At least one slot is allocated, but `children` is null when there are no fields.
    arena->schema_lists.push_back(std::make_unique<ArrowSchema*[]>(std::max<size_t>(fields.size(), 1)));
    out.children = fields.empty() ? nullptr : arena->schema_lists.back().get();
    for (size_t k = 0; k < fields.size(); ++k) out.children[k] = field_schema(*arena, fields[k]);
    out.release = release_schema;
    out.private_data = arena;
}

// refusal_expected is overwritten, not added to, so a caller with several batches has to collect
// the flags itself. It is set only for defects that must be refused; other oddities may be
// accepted or not.
void produce_array(FuzzedDataProvider& in, const std::vector<FieldPlan>& fields, ArrowArray& out,
                   bool& refusal_expected) {
    auto* arena = new Arena;
    Builder b{in, *arena};
    out = ArrowArray{};
    const int64_t offset = in.ConsumeIntegralInRange<int64_t>(0, 5);
    const int64_t length = in.ConsumeIntegralInRange<int64_t>(0, 24);
    out.offset = offset;
    out.length = length;
    const uint8_t* validity = b.maybe(static_cast<size_t>((offset + length + 7) / 8));
    out.null_count = in.ConsumeBool() ? -1 : 0;
    // A struct array has exactly one buffer, its validity; any other number makes a refusal due at
    // the end.
    const size_t buffer_count = rarely(in, 15) ? in.ConsumeIntegralInRange<size_t>(0, 2) : 1;
    const void** list = b.buffer_list(std::max<size_t>(buffer_count, 1));
    for (size_t k = 0; k < buffer_count; ++k) list[k] = k == 0 ? validity : b.filled(4);
    out.n_buffers = static_cast<int64_t>(buffer_count);
    out.buffers = list;

    size_t children = fields.size();
    // The draw may happen to give the right number, so the final check compares the counts and
    // does not rely on this branch being taken.
    if (rarely(in, 15)) children = in.ConsumeIntegralInRange<size_t>(0, 5);
    arena->array_lists.push_back(std::make_unique<ArrowArray*[]>(std::max<size_t>(children, 1)));
    out.children = children == 0 && in.ConsumeBool() ? nullptr : arena->array_lists.back().get();
    out.n_children = static_cast<int64_t>(children);
    refusal_expected = false;
    for (size_t k = 0; k < children; ++k) {
        if (rarely(in, 31)) {
            out.children[k] = nullptr;
            // An extra child needs no flag here, because the wrong number of children sets it
            // below anyway.
            if (k < fields.size()) refusal_expected = true;
            continue;
        }
        ArrowArray* child = b.new_array();
        // Long enough for the struct's window mostly, a little short sometimes.
        const int64_t child_offset = in.ConsumeIntegralInRange<int64_t>(0, 4);
        // Counted from the child's own offset. For a struct with offset 2 and length 10 this gives
        // 11 to 15, or one less when shortened; a child under 12 does not cover the window, yet
        // sets no flag.
        const int64_t child_length =
            std::max<int64_t>(0, offset + length + in.ConsumeIntegralInRange<int64_t>(-1, 3) -
                                     (rarely(in, 15) ? 1 : 0));
        b.fill_field(*child, k < fields.size() ? fields[k] : FieldPlan{.format = "i"}, child_offset, child_length, 0);
        // Extra children are not spoiled: the schema has no field for them to be checked against.
        if (k < fields.size() && b.spoil(*child)) refusal_expected = true;
        out.children[k] = child;
    }
    out.release = release_array;
    out.private_data = arena;
    // spoil() comes first so that it runs whatever the counts are, and after release is set, since
    // one of its changes is to clear that pointer.
    if (b.spoil(out) || children != fields.size() || buffer_count != 1) refusal_expected = true;
    // With the callback gone nobody else would free the arena. The other pointers in `out` now
    // dangle, and a receiver must treat the array as released and leave them alone.
    if (out.release == nullptr) delete arena;  // marked released: nothing may be called
}

}  // namespace fuzz
