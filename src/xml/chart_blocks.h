#pragma once
// Text blocks that several parts of a chart share: text bodies, fills, font
// faces, the no-fill shape, the grid line, data labels and axis titles.

#include <optional>
#include <string>
#include <string_view>

#include "core/byte_buffer.h"
#include "core/feature_specs.h"

namespace corvane {

// a:bodyPr of titles and the legend, unrotated.
void write_horizontal_body(ByteBuffer& out);
// a:bodyPr turned a quarter to the left, for the vertical axis title of column charts.
void write_rotated_body(ByteBuffer& out);
// a:bodyPr of axis tick labels.
void write_tick_label_body(ByteBuffer& out);
// a:bodyPr of data labels, with insets and auto-fit.
void write_label_body(ByteBuffer& out);

// The theme's dark text colour, lightened.
void write_default_text_fill(ByteBuffer& out);
// The darker text of data labels.
void write_label_text_fill(ByteBuffer& out);
// A caller's RRGGBB colour.
void write_color_text_fill(ByteBuffer& out, std::string_view rgb);
// The caller's colour when given, the default text fill otherwise.
void write_text_fill(ByteBuffer& out, const std::optional<std::string>& rgb);
// The theme's minor fonts for Latin, East Asian and complex scripts.
void write_font_faces(ByteBuffer& out);
// c:spPr with neither fill nor outline.
void write_no_fill_shape(ByteBuffer& out);
// The thin light a:ln of grid lines, axis lines and the chart border.
void write_grid_line(ByteBuffer& out);
// Start tag of a:defRPr for 9-point plain text (tick and data labels).
void write_small_run_properties(ByteBuffer& out);

// c:dLbls: values shown when `show` is true, hidden otherwise.
void write_data_labels(ByteBuffer& out, bool show);

enum class TitleBody { Horizontal, Rotated };

// c:title of an axis, with the chart's axis-title size, weight and colour.
void write_axis_title(ByteBuffer& out, std::string_view text, const ChartSpec& chart, TitleBody body);

}  // namespace corvane
