// The report as one self-contained HTML page (styles and previews inline,
// laid out for printing) and as JSON with the same content.
#pragma once
#include <string>

#include "core/report_model.h"

std::string report_html(const report& r);
std::string report_json(const report& r);
