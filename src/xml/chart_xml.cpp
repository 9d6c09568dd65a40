#include "xml/chart_xml.h"

namespace corvane {

ByteBuffer write_chart_xml(const ChartSpec&, std::string_view) { return ByteBuffer{}; }

}  // namespace corvane
