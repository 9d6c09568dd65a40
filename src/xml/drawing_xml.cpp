#include "xml/drawing_xml.h"

namespace corvane {

ByteBuffer write_drawing_xml(const std::vector<ChartSpec>&, const std::vector<ImageSpec>&) { return ByteBuffer{}; }

ByteBuffer write_charts_only_drawing_xml(const std::vector<ChartSpec>&) { return ByteBuffer{}; }

ByteBuffer write_drawing_rels_xml(uint64_t, const std::vector<ImageSpec>&, uint64_t, uint64_t) {
    return ByteBuffer{};
}

}  // namespace corvane
