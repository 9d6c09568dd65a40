#include "xml/table_xml.h"

namespace corvane {

ByteBuffer write_table_xml(const TableSpec&, const CellRange&, uint64_t, const std::vector<ArrowField>&) {
    return ByteBuffer{};
}

}  // namespace corvane
