// The C Data importer: a schema and a struct array built from fuzz bytes,
// imported as the module imports a capsule pair, then written as a worksheet.

#include <fuzzer/FuzzedDataProvider.h>

#include "arrow/record_batch.h"
#include "support/arrow_producer.h"
#include "support/write_table.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::vector<fuzz::FieldPlan> plan = fuzz::plan_fields(in);
    ArrowSchema schema;
    fuzz::produce_schema(plan, schema);
    ArrowArray array;
    bool refusal_expected = false;
    fuzz::produce_array(in, plan, array, refusal_expected);

    ArrowTable table;
    ImportError error;
    bool schema_read;
    {
        ImportedSchema owned(std::move(schema));
        schema_read = import_schema_fields(owned.get(), table.fields, error);
    }
    if (!schema_read) {
        if (array.release) array.release(&array);
        return 0;
    }
    RecordBatch batch;
    const bool imported = import_struct_batch(std::move(array), table.fields, batch, error);
    if (array.release) fuzz::fail("the importer did not take the array over");
    if (!imported) return 0;
    if (refusal_expected) fuzz::fail("an array with impossible lengths, offsets or null counts was accepted");
    table.batches.push_back(std::move(batch));
    fuzz::write_table(in, std::move(table));
    return 0;
}
