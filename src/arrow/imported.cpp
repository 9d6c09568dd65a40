// Ownership of imported C structs: each release callback runs at most once, and
// never on a struct that its producer (or an earlier owner) already released.

#include "arrow/record_batch.h"

namespace corvane {

ImportedArray::ImportedArray(ArrowArray&& moved) : array_(moved) {
    moved.release = nullptr;
}

ImportedArray::~ImportedArray() {
    if (array_.release) array_.release(&array_);
}

ImportedSchema::ImportedSchema(ArrowSchema&& moved) : schema_(moved) {
    moved.release = nullptr;
}

ImportedSchema::~ImportedSchema() {
    if (schema_.release) schema_.release(&schema_);
}

}  // namespace corvane
