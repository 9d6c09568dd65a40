#pragma once
// xl/drawings/drawing{n}.xml and its relationships: the anchored chart frames
// and pictures of one sheet.

#include <cstdint>
#include <vector>

#include "core/byte_buffer.h"
#include "core/feature_specs.h"

namespace corvane {

// Chart frames first, then pictures, one object id counter over both.
ByteBuffer write_drawing_xml(const std::vector<ChartSpec>& charts, const std::vector<ImageSpec>& images);

// The legacy interface's drawing: chart frames only, object ids from 1001.
ByteBuffer write_charts_only_drawing_xml(const std::vector<ChartSpec>& charts);

// rIdChart{k} to ../charts/chart{first_chart_number + k - 1}.xml, then
// rIdImage{k} to ../media/image{media_numbers[k - 1]}.{extension}: pictures
// of the same bytes share one media part, so numbers may repeat.
ByteBuffer write_drawing_rels_xml(uint64_t chart_count, const std::vector<ImageSpec>& images,
                                  uint64_t first_chart_number, const std::vector<uint64_t>& media_numbers);

}  // namespace corvane
