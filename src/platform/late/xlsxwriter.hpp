#pragma once
// libxlsxwriter, bound on first use (see library.hpp).
#include <xlsxwriter.h>

#include "platform/late/library.hpp"

namespace corvane::platform {

#define CORVANE_XLSXWRITER_FUNCTIONS(X)                                                       \
  X(workbook_new) X(workbook_add_worksheet) X(workbook_close) X(worksheet_set_column)          \
  X(worksheet_write_string) X(worksheet_write_number) X(worksheet_write_formula) X(lxw_strerror)

struct xlsxwriter_library {
  CORVANE_XLSXWRITER_FUNCTIONS(CORVANE_LATE_MEMBER)
};

// libxlsxwriter, or nullptr when it cannot be loaded. Thread-safe; the first call loads it.
const xlsxwriter_library* xlsxwriter();

}  // namespace corvane::platform
