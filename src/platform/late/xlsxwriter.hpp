#pragma once
// libxlsxwriter, bound on first use (see library.hpp).
#include <xlsxwriter.h>

#include "platform/late/library.hpp"

namespace corvane::platform {

#define CORVANE_XLSXWRITER_FUNCTIONS(X)                                                       \
  X(workbook_new) X(workbook_add_worksheet) X(workbook_close) X(worksheet_set_column)          \
  X(worksheet_write_string) X(worksheet_write_number) X(worksheet_write_formula) X(lxw_strerror)

CORVANE_LATE_LIBRARY(xlsxwriter_library, xlsxwriter, CORVANE_XLSXWRITER_FUNCTIONS)

}  // namespace corvane::platform
