#pragma once
// A producer of Arrow C Data structs driven by fuzz bytes. It is careless in
// everything the importer can see (formats, lengths, offsets, null counts,
// buffer counts, offset and index values, string views, missing buffers and
// children) and honest in the one thing the C interface cannot carry: every
// buffer is its own heap block exactly as large as the lengths it was made
// for claim, so a read past it is the importer's fault and AddressSanitizer
// reports it.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "arrow/c_abi.h"
#include "support/choices.h"

namespace fuzz {

// One field of a struct schema as the producer chose it, with the fields
// under it when it is nested (lists, fixed-size lists, structs, maps).
struct FieldPlan {
    std::string name;
    std::string format;
    bool dictionary = false;
    std::string value_format;  // of the dictionary, when there is one
    bool uuid = false;         // marked as the UUID extension type
    std::vector<FieldPlan> children;
};

// Field plans for a whole schema: formats mostly from a table of every
// format the interface defines (and malformed ones), sometimes raw bytes;
// nested formats get children planned the same way, a few levels deep.
std::vector<FieldPlan> plan_fields(FuzzedDataProvider& in);

// A struct schema of the planned fields. Its release frees everything.
void produce_schema(const std::vector<FieldPlan>& fields, ArrowSchema& out);

// A struct array laid out for the planned fields; its release frees every
// buffer and child. `refusal_expected` is set when it holds something the
// importer must refuse (a negative length or offset, an impossible null
// count, an overflowing window, a child marked released).
void produce_array(FuzzedDataProvider& in, const std::vector<FieldPlan>& fields, ArrowArray& out,
                   bool& refusal_expected);

// Aborts with a message: a finding of the fuzz target itself.
[[noreturn]] void fail(const char* what);

}  // namespace fuzz
